#include "EMail.h"

#include "app/QuarvindApplication.h"
#include "files/AtomicFile.h"

#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

const char *const CRLF = "\r\n";
// RFC 2045: encoded lines hold at most 76 characters.
constexpr int MAX_LINE = 76;

// Header values lose line breaks, so nothing set by a caller can add a
// header line.
QString oneLine(const QString &value)
{
    QString v = value;
    v.remove(QLatin1Char('\r'));
    v.remove(QLatin1Char('\n'));
    return v;
}

bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7e || c.unicode() < 0x20) {
            return false;
        }
    }
    return true;
}

// RFC 2047: a text that is not plain ASCII becomes UTF-8 "B" encoded words,
// each at most 75 characters and cut between characters, folded onto
// continuation lines.
QByteArray encodedWords(const QString &text)
{
    if (isAscii(text)) {
        return text.toUtf8();
    }
    const QByteArray prefix("=?utf-8?B?");
    const QByteArray suffix("?=");
    // 75 characters per word leave 63 for the Base64 text: 45 source bytes.
    constexpr int maxBytes = 45;
    QList<QByteArray> words;
    QByteArray chunk;
    for (int i = 0; i < text.size(); ++i) {
        int n = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size()) {
            n = 2;
        }
        const QByteArray piece = text.mid(i, n).toUtf8();
        i += n - 1;
        if (chunk.size() + piece.size() > maxBytes) {
            words << prefix + chunk.toBase64() + suffix;
            chunk.clear();
        }
        chunk += piece;
    }
    if (!chunk.isEmpty()) {
        words << prefix + chunk.toBase64() + suffix;
    }
    return words.join("\r\n ");
}

// RFC 2045 quoted-printable of the text's UTF-8 bytes. Line breaks of the
// text (LF or CR LF) become the encoding's hard line breaks; a lone CR, "="
// and everything outside printable ASCII are escaped; blanks before a line
// end are escaped so no mail program strips them; long lines get soft breaks.
QByteArray quotedPrintable(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString normal = text;
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QByteArray out;
    const QList<QByteArray> lines = normal.toUtf8().split('\n');
    for (int l = 0; l < lines.size(); ++l) {
        const QByteArray &line = lines.at(l);
        int column = 0;
        for (int i = 0; i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line.at(i));
            const bool last = i + 1 == line.size();
            QByteArray token;
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last)) {
                token = QByteArray(1, static_cast<char>(c));
            } else {
                token = QByteArray("=") + hex[c >> 4] + hex[c & 0xf];
            }
            // Room for the token and, unless the line ends here, a soft
            // break's "=".
            const int room = last ? MAX_LINE : MAX_LINE - 1;
            if (column + token.size() > room) {
                out += "=\r\n";
                column = 0;
            }
            out += token;
            column += token.size();
        }
        if (l + 1 < lines.size()) {
            out += CRLF;
        }
    }
    return out;
}

QByteArray wrappedBase64(const QByteArray &data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    for (int i = 0; i < b64.size(); i += MAX_LINE) {
        out += b64.mid(i, MAX_LINE);
        out += CRLF;
    }
    if (b64.isEmpty()) {
        out += CRLF;
    }
    return out;
}

QByteArray contentTypeFor(const QString &path)
{
    if (path.endsWith(QLatin1String(".dmp"))) {
        return "Content-Type: application/x-dmp;";
    }
    if (path.endsWith(QLatin1String(".txt"))) {
        return "Content-Type: application/x-txt;";
    }
    return "Content-Type: application/x-zip;";
}

// A file name inside a quoted header parameter: no quote, backslash or line
// break can end the parameter early.
QByteArray quotedName(const QString &name)
{
    QString n = oneLine(name);
    n.replace(QLatin1Char('\\'), QLatin1Char('_'));
    n.replace(QLatin1Char('"'), QLatin1Char('_'));
    return encodedWords(n);
}

} // namespace

Email::Email(QObject *parent) : QObject(parent)
{
}

void Email::setSenderAddress(const QString &sender)
{
    senderAddress_ = sender;
}

void Email::setReceiverAddress(const QString &receiver)
{
    receiverAddress_ = receiver;
}

void Email::setSubject(const QString &subject)
{
    subject_ = subject;
}

void Email::setMessageText(const QString &message)
{
    messageText_ = message;
}

void Email::addAttachment(const QString &fpath)
{
    attachments_ << fpath;
    qDebug() << "Add Attachment: " << fpath;
}

QString Email::composedFileName(const QString &folder, qint64 secondsSinceEpoch)
{
    return folder + QStringLiteral("/ComposedEmail-%1.eml").arg(secondsSinceEpoch);
}

bool Email::compose(QByteArray &text) const
{
    QByteArray header;
    header += "To: " + oneLine(receiverAddress_).toUtf8() + CRLF;
    header += "Subject: " + encodedWords(oneLine(subject_)) + CRLF;
    header += QByteArray("MIME-Version: 1.0") + CRLF;
    header += QByteArray("Content-Type: multipart/mixed;") + CRLF;
    header += QByteArray("   boundary=\"----=_NextPart_A\"") + CRLF;
    header += QByteArray("X-Priority: 3") + CRLF;
    header += QByteArray("X-MSMail-Priority: Normal") + CRLF;
    header += QByteArray("Importance: Normal") + CRLF;
    header += QByteArray("X-Unsent: 1") + CRLF;
    header += QByteArray("X-MimeOLE: Produced By Quarvind") + CRLF;
    // The composed text may hold private data (crash dumps): the log gets
    // the header only.
    qDebug() << "Email::compose header:" << QString::fromUtf8(header);

    QByteArray t = header;
    t += CRLF;
    t += QByteArray("Dies ist eine mehrteilige Nachricht im MIME-Format.") + CRLF;
    t += CRLF;
    t += QByteArray("------=_NextPart_A") + CRLF;
    t += QByteArray("Content-Type: multipart/alternative;") + CRLF;
    t += QByteArray("   boundary=\"----=_NextPart_B\"") + CRLF;
    t += CRLF;
    t += CRLF;
    t += QByteArray("------=_NextPart_B") + CRLF;
    t += QByteArray("Content-Type: text/plain;") + CRLF;
    t += QByteArray("   charset=\"utf-8\"") + CRLF;
    t += QByteArray("Content-Transfer-Encoding: quoted-printable") + CRLF;
    t += CRLF;
    t += quotedPrintable(messageText_) + CRLF;
    t += QByteArray("------=_NextPart_B--") + CRLF;
    t += CRLF;

    for (const QString &path : attachments_) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qCritical() << "Failed loading attachment.";
            return false;
        }
        const QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            qCritical() << "Failed loading attachment.";
            return false;
        }
        const QByteArray name = quotedName(QFileInfo(path).fileName());
        qDebug() << "Email::compose attachment:" << QFileInfo(path).fileName() << data.size() << "bytes";
        t += QByteArray("------=_NextPart_A") + CRLF;
        t += contentTypeFor(path) + CRLF;
        t += "   name=\"" + name + "\"" + CRLF;
        t += QByteArray("Content-Transfer-Encoding: base64") + CRLF;
        t += QByteArray("Content-Disposition: attachment;") + CRLF;
        t += "   filename=\"" + name + "\"" + CRLF;
        t += CRLF;
        t += wrappedBase64(data);
        t += CRLF;
    }
    t += QByteArray("------=_NextPart_A--") + CRLF;
    t += CRLF;
    text = t;
    return true;
}

bool Email::openInDefaultProgram()
{
    QByteArray text;
    if (!compose(text)) {
        return false;
    }
    // The program's own temporary folder (mode 0700), not the shared system
    // one: attachments such as crash dumps stay private.
    const QString folder = QuarvindApplication::currentTmpPath();
    QDir().mkpath(folder);
    const QString path = composedFileName(folder, QDateTime::currentSecsSinceEpoch());
    AtomicFile out(path);
    if (!out.open() || !out.device().setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || !out.write(text) || !out.commit()) {
        qCritical() << "Failed opening temp file for email composing:" << path << out.errorString();
        return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
