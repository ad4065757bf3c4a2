#include "files/FileNames.h"

#include <gtest/gtest.h>

namespace kvt_files_FileNamesTest {

TEST(FileNamesTest, Latin1AndSafeBaseNames)
{
    const struct {
        const char *name; // UTF-8
        bool latin1;
        bool safeBase;
    } cases[] = {
        {"Scan_A", true, true},
        {"\xC3\x86r\xC3\xB8", true, true},       // Ærø: inside Latin-1
        {"\xC3\xBF", true, true},                // U+00FF, the last Latin-1 character
        {"\xC4\x80", false, false},              // U+0100, the first outside it
        {"\xE6\xBC\xA2\xE5\xAD\x97", false, false}, // Chinese characters
        {"\xE2\x82\xAC", false, false},          // the euro sign is not Latin-1 (it is Windows-1252)
        {"", true, false},
        {"a/b", true, false},
        {"a\\b", true, false},
        {"..", true, false},
        {"../x", true, false},
        {"x..y", true, false},
        {"v1.2", true, true},
        {".hidden", true, true},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(qvdefs::isLatin1FileName(name), c.latin1) << c.name;
        EXPECT_EQ(qvdefs::isSafeFileBaseName(name), c.safeBase) << c.name;
    }
}

} // namespace kvt_files_FileNamesTest
