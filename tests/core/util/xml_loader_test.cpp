#include "core/util/xml_loader.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/util/atomic_file.h"
#include "core/workspace/temp_folder.h"

namespace kelvaro::core::util {
namespace {

namespace fs = std::filesystem;

std::string nested(int depth) {
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += "<a>";
    for (int i = 0; i < depth; ++i) xml += "</a>";
    return xml;
}

TEST(XmlLoader, RefusesWhatIsNotOneWellFormedDocumentWithLineAndColumn) {
    struct Case {
        std::string xml;
        ErrorKind kind;
        std::string message;
        int line;
        int column;
    };
    const std::vector<Case> cases = {
        {"<A Title=\"T\">\n<B Baudrate=\"1\" Parity=\"1\">\n</A>", ErrorKind::NotWellFormed,
         "f.xml: not well-formed XML: Start-end tags mismatch at line 3, column 3", 3, 3},
        {"<Net/>\n  <Net/>", ErrorKind::NotWellFormed,
         "f.xml: not well-formed XML: a second root element at line 2, column 3", 2, 3},
        {"<Net>\n<G a=\"1\"/></Net>\n<!-- c -->\n<Net/>", ErrorKind::NotWellFormed,
         "f.xml: not well-formed XML: a second root element at line 4, column 1", 4, 1},
        {"<Net>\n <Nodo ID=\"1\" Type_ID=\"1\" ID=\"2\"/>\n</Net>", ErrorKind::NotWellFormed,
         "f.xml: not well-formed XML: the attribute \"ID\" is given twice in one element at line 2, column 2", 2, 2},
        {std::string("<Net>\n\xC3\xA9\0<x/></Net>", 15), ErrorKind::NotWellFormed,
         "f.xml: not well-formed XML: a NUL character at line 2, column 2", 2, 2},
        {"", ErrorKind::NotWellFormed, "f.xml: not well-formed XML: No document element found at line 1, column 1",
         1, 1},
        {"<r>" + nested(kMaxXmlDepth) + "</r>", ErrorKind::Refused,
         "f.xml: elements are nested more than 256 levels deep at line 1, column 769", 1, 769},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml.substr(0, 60));
        const auto doc = loadXmlText(c.xml, "f.xml");
        ASSERT_FALSE(doc);
        EXPECT_EQ(doc.error().kind, c.kind);
        EXPECT_EQ(doc.error().message, c.message);
        EXPECT_EQ(doc.error().where.file, "f.xml");
        EXPECT_EQ(doc.error().where.line, c.line);
        EXPECT_EQ(doc.error().where.column, c.column);
    }
    // The deepest nesting allowed still loads; far deeper is refused without
    // running out of stack.
    EXPECT_TRUE(loadXmlText(nested(kMaxXmlDepth), "f.xml"));
    EXPECT_EQ(loadXmlText(nested(60000), "f.xml").error().kind, ErrorKind::Refused);
}

TEST(XmlLoader, TakesTheEncodingFromTheByteOrderMarkOrTheDeclaration) {
    const std::string expected = "caf\xC3\xA9 \xE2\x82\xAC";  // "café €" in UTF-8
    std::string utf16le = "\xFF\xFE";
    for (char16_t c : std::u16string(u"<r t=\"caf\u00E9 \u20AC\"/>")) {
        utf16le += static_cast<char>(c & 0xFF);
        utf16le += static_cast<char>(c >> 8);
    }
    std::string utf16be;
    for (char16_t c : std::u16string(u"<?xml version=\"1.0\"?><r t=\"caf\u00E9 \u20AC\"/>")) {
        utf16be += static_cast<char>(c >> 8);
        utf16be += static_cast<char>(c & 0xFF);
    }
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<r t=\"caf\xC3\xA9 \xE2\x82\xAC\"/>", expected},
        {"\xEF\xBB\xBF<r t=\"caf\xC3\xA9 \xE2\x82\xAC\"/>", expected},
        {utf16le, expected},
        {utf16be, expected},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><r t=\"caf\xE9 \x80\"/>", expected},
        {"<?xml version='1.0' encoding = 'ISO-8859-1'?>\n<r t=\"caf\xE9 \x80\"/>", "caf\xC3\xA9 \xC2\x80"},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(bytes);
        for (XmlProlog prolog : {XmlProlog::Skipped, XmlProlog::Kept}) {
            const auto doc = loadXmlText(bytes, "f.xml", prolog);
            ASSERT_TRUE(doc) << doc.error().message;
            EXPECT_EQ(std::string(doc->root().attribute("t").value()), text);
        }
    }
    // The prolog decides what the first node is.
    const std::string declared = "<?xml version=\"1.0\"?>\n<!-- c --><r/>";
    EXPECT_EQ(loadXmlText(declared, "f.xml", XmlProlog::Kept)->firstNode().type(), pugi::node_declaration);
    EXPECT_EQ(std::string(loadXmlText(declared, "f.xml", XmlProlog::Skipped)->firstNode().name()), "r");
}

TEST(XmlLoader, NodesTellTheirLineAndColumn) {
    const auto doc = loadXmlText("<Net>\n  <G>\n\t\xC3\xA9<N a=\"1\"/></G></Net>", "n.xml");
    ASSERT_TRUE(doc);
    const auto where = doc->whereOf(doc->root().child("G").child("N"), "group 1, node 1");
    EXPECT_EQ(where.file, "n.xml");
    EXPECT_EQ(where.line, 3);
    EXPECT_EQ(where.column, 3);  // after a tab and one (two-byte) character
    EXPECT_EQ(where.item, "group 1, node 1");
    EXPECT_EQ(doc->whereOf(doc->root()).line, 1);
}

TEST(XmlLoader, FilesThatAreNotRegularOrTooLargeAreRefusedUnread) {
    TempFolder dir;
    const fs::path file = dir.path() / "p%d.xml";
    ASSERT_TRUE(writeFileAtomic(file, "<r a=\"1\"/>"));
    auto ok = loadXml(file, "p%d.xml");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->name(), "p%d.xml");

    const auto missing = loadXml(dir.path() / "none.xml");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
    EXPECT_EQ(missing.error().message, (dir.path() / "none.xml").string() + " does not exist");

    // A pipe nobody writes to, a link to an endless device and a folder
    // would block or never end; none is opened.
    fs::create_directory(dir.path() / "folder.xml");
#ifdef _WIN32
    for (const char* name : {"folder.xml"}) {
#else
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.xml").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.path() / "zero.xml");
    for (const char* name : {"fifo.xml", "zero.xml", "folder.xml"}) {
#endif
        SCOPED_TRACE(name);
        const auto refused = loadXml(dir.path() / name, name);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, ErrorKind::Refused);
        EXPECT_EQ(refused.error().message,
                  std::string(name) + " is not a regular file (a folder, a device or a pipe); it is not read");
    }

    // A sparse file takes no disk space.
    const fs::path huge = dir.path() / "huge.xml";
    std::ofstream(huge).put('<');
    fs::resize_file(huge, kMaxXmlFileSize + 1);
    const auto big = loadXml(huge, "huge.xml");
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().kind, ErrorKind::Refused);
    EXPECT_EQ(big.error().message, "huge.xml has 67108865 bytes; files over 64 MB are not read");
}

}  // namespace
}  // namespace kelvaro::core::util
