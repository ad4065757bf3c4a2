#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

// Kind of window a numbered message opens.
enum class MessageKind : quint8 {
    Critical,    // message box with the critical icon and "Ok"
    Information, // message box with the information icon and "Ok"
    Warning,     // message box with the warning icon and "Ok"
    Progress,    // progress page of the service's dialog
    Note,        // note page, while its wait-flag bit is set
    Question,    // question page, while its wait-flag bit is set
    FirstStart,  // the first-start dialog, while its bit is set
};

// What replaces %1, or which lines follow, in a message text.
enum class MessageFill : quint8 {
    None,
    AppName,      // the application name
    ArgText,      // argument 0 as text (empty without arguments)
    ArgNumber,    // argument 0 as a whole number (0 without arguments)
    FileList,     // argument 0: paths, one "<br>" line per file name
    NameList,     // argument 0: names, one "<br>" line per name
    OptionalPath, // argument 0, when given: "<br><br>" and the path
};

// What is appended after the text.
enum class MessageTail : quint8 {
    None,
    SupportMail,   // the support address
    DownloadBlock, // installer download link and web site link
};

// One numbered message. The parts are joined in order; each is translated
// in the context "StandardMessages" unless its bit in plainParts is set.
struct MessageRow {
    int code;
    MessageKind kind;
    const char *title;
    bool link; // the text begins with the error-code link
    MessageFill fill;
    MessageTail tail;
    bool busy; // progress: busy bar, group box not titled
    quint64 bit; // wait-flag bit of notes, questions and the first-start dialog
    quint8 plainParts;
    const char *parts[7];
};

// The fixed list of numbered user messages and how their texts are made.
class MessageCatalogue
{
public:
    // The row of a code; a code that is not listed gets the default error
    // row (its code field is 0).
    static const MessageRow &row(int code);
    static bool contains(int code);
    // Every listed code in ascending order.
    static QVector<int> codes();

    // Whether a text is shown as rich text: the error-code link and any tag
    // of the fixed parts make it so.
    static bool isRichText(const MessageRow &row);

    // The composed text without the error-code link: fixed parts, fill-ins
    // (HTML-escaped in rich texts) and the appended parts.
    static QString composeBody(const MessageRow &row, const QVector<QVariant> &args);

    // "<a href=...>Code:  <code></a><br><br>": the link to the error-code
    // help page under the link base for the code and the language.
    static QString errorCodeLink(int code, const QString &language);
    // The address that link leads to.
    static QString errorCodeUrl(int code, const QString &language);
    // The installer download link and the link to the web site.
    static QString downloadBlock();

    // The language of the error-code link: the setting "Language", with
    // "detect" replaced by the system language.
    static QString linkLanguage();
};
