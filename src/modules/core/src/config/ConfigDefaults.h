#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

// One key of the configuration with the value a new or reset configuration
// holds. The variant's type is the type the key is stored and read with:
// bool, double, qlonglong, QString, QColor, QStringList or QVariantMap.
struct ConfigDefault
{
    QString key;
    QVariant value;
};

// The tables that the configuration store writes key by key, in order.
class ConfigDefaults
{
public:
    // Every key written by ConfigFileHandler::standardValues, in file order.
    // appType 2 (the partner edition) has a coarser pixel size; webSite is the
    // maker's site of the application object.
    static QVector<ConfigDefault> standardTable(int appType, const QString &webSite);

    // The keys ConfigFileHandler::changeStandardUnits2Imperial writes.
    static QVector<ConfigDefault> imperialTable(int appType);
};
