/*
 * Runs XML bytes through XmlScanner and checks the tokens that come out. The tokens helper reads
 * until the scanner reports its end and flattens what it got into one string, which both tests
 * compare whole. One test takes small documents, sound and faulty; the other places tokens around
 * a 256 KiB boundary.
 */
#include "DataFixtures.h"

#include "data/XmlScanner.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <string_view>

namespace {

// The document's tokens in a compact form: <name a=v>, </name>, "text"; "!" on error.
QString tokens(QByteArray xml) {
    QBuffer buffer(&xml);
    buffer.open(QIODevice::ReadOnly);
    XmlScanner scanner(&buffer);
    QString out;
    while (!scanner.atEnd()) {
        switch (scanner.readNext()) {
        case XmlScanner::StartElement:
            out += u'<' + QString::fromUtf8(scanner.name());
            // A missing attribute is null, an empty one is not: a="" still prints " a=", while an
            // element without it prints just its name.
            if (!scanner.attribute("a").isNull())
                out += QStringLiteral(" a=") + scanner.attribute("a");
            out += u'>';
            break;
        case XmlScanner::EndElement:
            out += QStringLiteral("</") + QString::fromUtf8(scanner.name()) + u'>';
            break;
        case XmlScanner::Characters:
            out += u'"' + scanner.text() + u'"';
            break;
        // An error must also bring atEnd() to true, since the faulty cases expect exactly one "!".
        case XmlScanner::Invalid:
            out += u'!';
            break;
        default:
            break;
        }
    }
    return out;
}

TEST(XmlScannerTest, Documents) {
    using namespace std::string_view_literals;
    // A string_view carries its length, so the zero bytes of the UTF-16 case reach the scanner
    // instead of ending the literal early.
    const struct {
        std::string_view xml;
        const char* expected;
    } cases[] = {
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<x:r xmlns:x=\"u\"><c a='1&gt;0'/></x:r>"sv,
         "<r><c a=1>0></c></r>"},
        {"<r>a&amp;b&#x4E2D;&#25991;&lt;&unknown;</r>"sv, "<r>\"a&b中文<&unknown;\"</r>"},
        {"<r><!-- <c/> --><![CDATA[<&>]]><?pi x?>\r\nz</r>"sv, "<r>\"<&>\"\"\nz\"</r>"},
        {"<r a=\"\"><c\n a = \"v\" ></c ></r>trailing ignored"sv, "<r a=><c a=v></c></r>"},
        // Faults: a tag that does not nest, a cut document, a DOCTYPE, text outside the
        // root, UTF-16, nothing at all.
        {"<r><c></r>"sv, "<r><c>!"},
        {"<r><c>text"sv, "<r><c>!"},
        {"<!DOCTYPE r [<!ENTITY a \"aaaa\">]><r>&a;</r>"sv, "!"},
        {"junk<r/>"sv, "!"},
        {"<\0r\0/\0>\0"sv, "!"},
        {""sv, "!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokens(QByteArray(c.xml.data(), c.xml.size())), QString::fromUtf8(c.expected))
            << c.xml;
}

// Tokens that straddle the reader's chunks must come out whole.
TEST(XmlScannerTest, TokensAcrossChunks) {
    // After the 3 bytes of <r>, a pad of 262140 puts the tag's '<' at offset 262143, the last byte
    // before 262144. The larger pads put that boundary inside the run of x.
    for (int pad : {262140, 262142, 262143, 262144, 262146}) {
        QByteArray xml = "<r>" + QByteArray(pad, 'x') + "<c a=\"long value\">&amp;</c>" +
                         QByteArray(300000, 'y') + "</r>";
        const QString expected = "<r>\"" + QString(pad, u'x') + "\"<c a=long value>\"&\"</c>\"" +
                                 QString(300000, u'y') + "\"</r>";
        EXPECT_EQ(tokens(xml), expected) << pad;
    }
}

} // namespace
