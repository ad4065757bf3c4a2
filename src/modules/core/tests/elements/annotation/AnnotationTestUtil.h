#pragma once

// Small helpers shared by the annotation element tests.

#include "geometry/Motions.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <opencv2/core.hpp>

#include <random>

namespace annotest {

inline cv::Mat_<double> pt4(double x, double y, double z)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

// A random rigid sheet projection (rotation about all three axes, shift).
inline cv::Mat_<double> randomProjection(std::mt19937 &rng)
{
    std::uniform_real_distribution<double> angle(-3.1, 3.1);
    std::uniform_real_distribution<double> shift(-500.0, 500.0);
    cv::Mat_<double> p = cv::Mat_<double>::eye(4, 4);
    cv::rotRollPitchYaw(angle(rng), angle(rng), angle(rng), p);
    for (int r = 0; r < 3; ++r) {
        p(r, 3) = shift(rng);
    }
    return p;
}

// A projection whose products are exact in binary floating point: a quarter
// turn about x (a front view) and a shift by whole numbers.
inline cv::Mat_<double> exactProjection()
{
    return (cv::Mat_<double>(4, 4) << 1, 0, 0, -100, 0, 0, 1, -20, 0, -1, 0, 7, 0, 0, 0, 1);
}

// The first element node of an XML text.
inline QDomElement node(QDomDocument &document, const QString &xml)
{
    QString error;
    EXPECT_TRUE(document.setContent(xml, &error)) << error.toStdString();
    return document.documentElement();
}

// xmllint, an independent parser, accepts the file.
inline void expectXmllintAccepts(const QString &path)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    ASSERT_FALSE(xmllint.isEmpty()) << "xmllint missing (package libxml2-utils)";
    QProcess p;
    p.start(xmllint, {QStringLiteral("--noout"), path});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

} // namespace annotest
