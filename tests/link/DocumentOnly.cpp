// Links printdesk_document and nothing else of ours (render, data and store come with it). The
// link check reads the shared libraries this program needs: Qt Widgets and PrintSupport must
// not be among them. It draws a merge job's page, so the core's code is really linked in.
#include "document/MergeJob.h"
#include "render/Renderer.h"

#include <QGuiApplication>
#include <QImage>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    TemplateRow tpl;
    tpl.width = 100;
    tpl.height = 50;
    TextItemRow text;
    text.id = QStringLiteral("t1");
    text.content = QStringLiteral("core");
    MergeJob job(tpl, {text}, {}, false);
    const QImage image = renderer::renderToImage(job.page(0), QSize(200, 100));
    return image.isNull() ? 1 : 0;
}
