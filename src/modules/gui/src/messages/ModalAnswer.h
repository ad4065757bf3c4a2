#pragma once

#include <functional>

class QDialog;

// The one place where the message service and the question catalogue run a
// window modally. The program always shows the window and waits for the
// user; a test installs an answerer that is called once the modal loop runs
// and the window is visible, and that ends the window the way a user would
// (a click, a key, the close button). A program ending on a stop signal
// installs one that declines every window, as nobody may be there.
class ModalAnswer
{
public:
    using Answerer = std::function<void(QDialog &)>;

    // Runs the dialog modally and returns what QDialog::exec returns.
    static int exec(QDialog &dialog);

    // The answerer for every following modal run (empty: none).
    static void setAnswerer(Answerer answerer);
    static bool hasAnswerer();
};
