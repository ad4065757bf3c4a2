#pragma once

#include <QDebug>
#include <QString>

// The warnings of what the web panel refused. A page can ask for the same
// thing without end (an alert every few milliseconds, a request in a
// loop): after kLoggedLines lines one more says so, and the rest are only
// counted, so that a page cannot fill the debug log.
class RefusalLog
{
public:
    static constexpr int kLoggedLines = 200;

    void warn(const QString &line)
    {
        ++count_;
        if (count_ <= kLoggedLines) {
            qWarning().noquote() << line;
        } else if (count_ == kLoggedLines + 1) {
            qWarning().noquote() << QStringLiteral("CustomWebPage: more than %1 refusals of the panel; the further "
                                                   "ones are not logged")
                                        .arg(kLoggedLines);
        }
    }

    int count() const { return count_; }

private:
    int count_ = 0;
};
