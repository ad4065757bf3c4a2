#pragma once

#include <memory>

class CBase;

// A unit of work passed from a pipeline component to its outputs. The source
// is the component that sent it, so a consumer can reach its producer (a
// filter reaches the image cache it works on).
class CCommand
{
public:
    // Kinds of the command classes.
    enum : int { KindPlain = 0, KindBool = 2, KindScanData = 4 };

    explicit CCommand(std::shared_ptr<CBase> source = nullptr, int kind = KindPlain);
    virtual ~CCommand() = default;

    virtual int getKind() const;
    virtual void setKind(int kind);
    virtual std::shared_ptr<CBase> getSource() const;
    virtual void setSource(std::shared_ptr<CBase> source);

private:
    int m_kind = KindPlain;
    std::shared_ptr<CBase> m_source;
};
