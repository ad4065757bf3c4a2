#pragma once

#include <QFile>
#include <QString>

namespace kvtest {

// A layout file whose layout sheet has two 10 x 10 tiles side by side,
// shifted by (100, 200): the tiles cover x 100..120, y 200..210.
inline bool writeTwoTileLayout(const QString &path)
{
    static const char layout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<KVO version="4">
 <Sheet id="0" type="layout" projection="top" unit="m">
  <Size u="2" v="1"/>
  <ProjectionMatrix rows="4" cols="4" type="double">1 0 0 100 0 1 0 200 0 0 1 0 0 0 0 1</ProjectionMatrix>
  <TileGeometry width="10" resolution="0.005" minvalue="0" maxvalue="1"/>
  <Tile id="0">
   <CornerLeftBottom>0 0 0</CornerLeftBottom><CornerRightBottom>10 0 0</CornerRightBottom>
   <CornerLeftUpper>0 10 0</CornerLeftUpper><CornerRightUpper>10 10 0</CornerRightUpper>
  </Tile>
  <Tile id="1">
   <CornerLeftBottom>10 0 0</CornerLeftBottom><CornerRightBottom>20 0 0</CornerRightBottom>
   <CornerLeftUpper>10 10 0</CornerLeftUpper><CornerRightUpper>20 10 0</CornerRightUpper>
  </Tile>
 </Sheet>
</KVO>
)";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(layout) == qint64(sizeof(layout) - 1);
}

} // namespace kvtest
