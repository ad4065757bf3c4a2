#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QMap>
#include <QString>
#include <QVariant>

// The options of one conversion of scan data: keys beginning "ssp_" with
// their values. The import dialogs fill it, the reader plug-in reads it and
// the import writes it into the converter's job file ("scanproperties").
// Held through std::shared_ptr; not locked (filled before it is handed on).
class ScanSourceProperties : public QMap<QString, QVariant>
{
public:
    // Every key with its default; "ssp_zrdcompression" is the configuration
    // value "Import_ZRDCompression" at this moment. Registers the matrix
    // type's stream operators, so that matrix values can be streamed.
    ScanSourceProperties();

    enum SecretKeys { WithoutSecrets, WithSecrets };

    // The element "scanproperties" with one attribute per entry (key order):
    // the value streamed as QVariant by a default QDataStream (big-endian,
    // Qt 5.15 format), in lower-case hexadecimal. The hexadecimal text is
    // reversible, so secret keys (the container password) are left out
    // unless the caller asks for them: only the job file handed to the
    // converter (mode 0600, removed on every exit) carries them.
    QDomElement toXMLElement(QDomDocument document, SecretKeys secrets = WithoutSecrets) const;

    // Keys whose values are secrets: "ssp_zrdEncrPWD".
    static bool isSecretKey(const QString &key);
};
