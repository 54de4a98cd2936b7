#pragma once

#include "RowBuilders.h"
#include "ScriptedPrompter.h"
#include "TestHelpers.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "print/PrintJob.h"
#include "store/TemplateStore.h"

#include <QBuffer>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

// A prompter that prints to a PDF file (or a named queue) when asked for a printer and can
// cancel a batch. The batch window is accepted as it opens unless onBatch fills it in.
class PrintingPrompter : public ScriptedPrompter {
public:
    QString pdfPath;
    QString printerName; // when set, the dialog picks this installed printer instead
    int printerDialogs = 0;
    QList<int> copiesShown; // the copies each printer dialog opened on
    int dialogCopies = 0;   // when > 0, the copies the user types into the printer dialog
    int cancelAfter = -1;   // pages after which the progress window's cancel is pressed
    QStringList progressLabels;
    std::function<int(QDialog&)> onBatch;

    int fromPage = 0; // a page range chosen in the dialog, when set
    int toPage = 0;
    bool choosePrinter(QWidget*, QPrinter& printer) override {
        ++printerDialogs;
        copiesShown << printer.copyCount();
        if (!printerName.isEmpty()) {
            if (!PrintJob::selectPrinter(printer, printerName))
                return false;
        } else if (pdfPath.isEmpty()) {
            return false;
        } else {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdfPath);
        }
        if (dialogCopies > 0)
            printer.setCopyCount(dialogCopies);
        if (fromPage > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(fromPage, toPage);
        }
        return true;
    }
    int exec(QDialog& dialog) override {
        if (dialog.objectName() != QStringLiteral("批量打印"))
            return ScriptedPrompter::exec(dialog);
        executed << dialog.objectName();
        if (onBatch)
            return onBatch(dialog);
        dialog.findChild<QPushButton*>(QStringLiteral("按钮_确定"))->click();
        return dialog.result();
    }
    class ScriptedProgress : public Progress {
    public:
        explicit ScriptedProgress(PrintingPrompter& p) : m_p(p) {}
        bool update(int done, const QString& label) override {
            m_p.progressLabels << label;
            return m_p.cancelAfter < 0 || done < m_p.cancelAfter;
        }

    private:
        PrintingPrompter& m_p;
    };
    std::unique_ptr<Progress> progress(QWidget*, const QString&, int) override {
        return std::make_unique<ScriptedProgress>(*this);
    }
};

// What the user would read off a page or a PDF.
inline QRect inkBox(const QImage& image, QRect within = QRect()) {
    if (within.isNull())
        within = image.rect();
    QRect box;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                box |= QRect(x, y, 1, 1);
    return box;
}

inline QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline int pdfPages(const QString& pdf) {
    const QString info = run("pdfinfo", {pdf});
    const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

inline QImage solid(QColor c, int w = 40, int h = 40) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}


inline QByteArray pngBytes(const QImage& image, const char* format = "PNG") {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The item grids as the user reads and clicks them.
inline QString cellText(const QTableView* grid, int row, int column) {
    return grid->model()->index(row, column).data().toString();
}
inline int rowCount(const QTableView* grid) {
    return grid->model()->rowCount();
}
inline int columnCount(const QTableView* grid) {
    return grid->model()->columnCount();
}
inline QString headerText(const QTableView* grid, int column) {
    return grid->model()->headerData(column, Qt::Horizontal).toString();
}
inline void setCurrentRow(QTableView* grid, int row) {
    grid->setCurrentIndex(grid->model()->index(row, 0));
}
// The drop-down shown in a row's EXCEL列 cell.
inline QComboBox* linkCombo(QTableView* grid, int row) {
    return qobject_cast<QComboBox*>(grid->indexWidget(grid->model()->index(row, 3)));
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.open(home.dbPath())); }
    // The window is created after the test has filled the database.
    MainWindow& window() {
        if (!m_window) {
            store.close();
            ProgramHome h;
            h.dir = home.path();
            m_window = startup::createMainWindow(h, store, prompter);
            EXPECT_TRUE(m_window) << "start-up failed";
        }
        return *m_window;
    }
    // The window shown at the size the page editor's tests drive it at, and active.
    MainWindow& shown() {
        MainWindow& w = window();
        w.resize(1100, 750);
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }
    template <typename T> T* find(const char* name) {
        T* w = window().findChild<T*>(QString::fromUtf8(name));
        EXPECT_TRUE(w) << name;
        return w;
    }

    TemplateRow addTemplate(const QString& id, const QString& name, double w = 238,
                            double h = 170) {
        const TemplateRow t = testing_helpers::templateRow(id, name, w, h);
        EXPECT_TRUE(store.insertTemplate(t));
        return t;
    }
    TextItemRow addText(const QString& templateId, const QString& id, const QString& name,
                        const QString& content, double left = 50, double top = 60) {
        const TextItemRow t = testing_helpers::textRow(templateId, id, name, content, left, top, 24);
        EXPECT_TRUE(store.insertTextItem(t));
        return t;
    }
    PictureItemRow addPicture(const QString& templateId, const QString& id, const QImage& image,
                              QRectF rect) {
        PictureItemRow p = testing_helpers::pictureRow(templateId, id, pngBytes(image), rect);
        p.path = home.path() + "/gone.png";
        EXPECT_TRUE(store.insertPictureItem(p));
        return p;
    }
    CodeItemRow addCode(const QString& templateId, const QString& id, const QString& name,
                        const QString& symbology, const QString& content, QRectF rect) {
        const CodeItemRow c =
            testing_helpers::codeRow(templateId, id, symbology, content, rect, 0, name);
        EXPECT_TRUE(store.insertCodeItem(c)) << qPrintable(store.lastError());
        return c;
    }
    void addCounter(const CounterRow& counter) {
        RowChange change;
        change.counters << std::make_pair(counter.itemId, std::optional<CounterRow>(counter));
        EXPECT_TRUE(store.applyRows(change)) << qPrintable(store.lastError());
    }
    // Ends the window as the user does, so that another program may open the database.
    void closeWindow() {
        m_window.reset();
        store.close();
    }
    // Reopens the database behind the running window to look at what was stored.
    template <typename F> void inStore(F&& f) { f(store); }

    testing_helpers::TempHome home;
    TemplateStore store;
    PrintingPrompter prompter;

private:
    std::unique_ptr<MainWindow> m_window;
};
