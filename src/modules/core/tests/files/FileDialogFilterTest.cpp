/*
 * Compares the dialog filter built from a list of format codes with the exact text expected,
 * including separators and spacing.
 */
#include "files/FileDialogFilter.h"

#include <gtest/gtest.h>

namespace kvt_files_FileDialogFilterTest {

using namespace qvdefs;

TEST(FileDialogFilterTest, Filters)
{
    struct Case {
        QList<int> formats;
        const char *filter;
    };
    // Request order is kept: 23, 22 lists PTX before PTG. With no known code even the "All
    // supported" entry is dropped.
    const Case cases[] = {
        {{0, 1}, "All supported (*.dwg; *.dxf);; DWG(*.dwg);; DXF(*.dxf)"},
        {{6}, "All supported (*.html);; Html(*.html)"},
        {{10, 13, 16},
         "All supported (*.obj; *.x; *.stp);; Wavefront obj(*.obj);; DirectX(*.x);; Step(*.stp)"},
        {{23, 22}, "All supported (*.ptx; *.ptg);; PTX(*.ptx);; PTG(*.ptg)"},
        {{}, ""},
        {{-1, 24}, ""},      // codes outside the tables
        {{5, 99}, "All supported (*.xyz);; XYZ(*.xyz)"},
    };
    for (const Case &c : cases) {
        // A mismatch doesn't stop the loop, so later rows still run.
        EXPECT_EQ(getFileFilter(c.formats), QString(c.filter)) << c.filter;
    }
}

} // namespace kvt_files_FileDialogFilterTest
