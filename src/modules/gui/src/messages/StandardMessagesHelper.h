#pragma once

class QWidget;

// Shows a numbered message, typically a progress window, for the lifetime
// of the object. Shows nothing while the service's dialog is already up.
class StandardMessagesHelper
{
public:
    explicit StandardMessagesHelper(int code, QWidget *parent = nullptr);
    virtual ~StandardMessagesHelper();

    StandardMessagesHelper(const StandardMessagesHelper &) = delete;
    StandardMessagesHelper &operator=(const StandardMessagesHelper &) = delete;

private:
    int code = 0; // 0: nothing to close
};
