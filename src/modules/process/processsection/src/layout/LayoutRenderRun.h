#pragma once

#include <QString>

#include <functional>
#include <memory>

class ElementBaseSection;

// The layout render of a layout or section job: the scan converter's layout
// form runs as a process of its own with a job file (the scans' password
// goes there, not on the command line), its progress lines go to the job's
// row, and a stop asks the process to end (it removes what it wrote and
// leaves the earlier layout file whole), killing it only when it has not
// ended after a grace period. The converter is the one every form runs
// (ConverterRunner::defaultProgram).
namespace layoutrender {

// Whether the job must compute its layout file: when the file is missing,
// and, for a job that is no standard view, when the element's box,
// resolution, tile width or sheet kinds differ from those the file was made
// with. A standard view that exists is never computed again, nor is a file
// without the settings the renderer keeps beside it (made elsewhere). why
// says which.
bool needsRender(const ElementBaseSection &section, QString *why = nullptr);

// How long a stopped converter may take to end before it is killed (20 s;
// tests shorten it, 0 restores the default). The files of a killed render
// are removed after it.
void setStopGrace(int ms);

struct Outcome {
    bool ok = false;
    bool stopped = false;
    QString error; // the converter's reason, or why it did not run
    // What the converter said when it refused or failed the render (its
    // last line naming itself, "ZrdConverter: ...", without its name), for
    // the user; empty when it said nothing.
    QString reason;
    // How the converter ended when it failed by a signal, or with a code and
    // no reason of its own (ChildProcess::endText), or that a stop signal
    // from outside this program stopped it; else empty.
    QString abnormal;
};

// Renders the element's layout file (its getLayoutPath, else its output
// file) from the scan index. Blocks until the process ends; progress gets
// the converter's messages with a part of 100; stop is asked every 10 ms.
Outcome run(const std::shared_ptr<ElementBaseSection> &section, const QString &projectFile, const QString &scanIndex,
            const QString &password, const std::function<void(const QString &, float)> &progress,
            const std::function<bool()> &stop);

} // namespace layoutrender
