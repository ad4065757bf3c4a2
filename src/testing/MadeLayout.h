#pragma once

// A layout file as a finished render leaves it, for the tests of the layout
// job and its render run.
#include "elements/ElementBaseSection.h"
#include "files/AtomicFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QString>

#include <memory>

namespace layoutjobtest {

// The layout file of made and the settings the renderer keeps beside it,
// as a finished render leaves them.
inline void writeMadeLayout(const ElementBaseSection &made)
{
    auto copy = std::make_shared<ElementBaseSection>();
    const_cast<ElementBaseSection &>(made).clone(copy);
    const QFileInfo kvo(made.getOutputFile());
    ASSERT_TRUE(AtomicFile::writeFile(kvo.filePath(), "<KVO version=\"4\"/>"));
    QDomDocument doc;
    doc.appendChild(copy->toDomElement(doc, kvo.filePath()));
    const QString info = kvo.absolutePath() + QLatin1Char('/') + kvo.completeBaseName() + QStringLiteral("_info");
    ASSERT_TRUE(QDir().mkpath(info));
    ASSERT_TRUE(AtomicFile::writeFile(info + QStringLiteral("/layout.xml"), doc.toByteArray()));
}

} // namespace layoutjobtest
