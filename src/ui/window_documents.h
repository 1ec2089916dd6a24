#pragma once
// What the windows put into every document they show, in the order they add it, and which
// contents the player window shows by their own address rather than in its frame page. The
// windows use it, and so does the start-up benchmark, which shows the same pages in a bare
// engine to tell their cost from the program's.

#include <string>
#include <vector>

// The init screen's scripts: the print redirect and the navigation bar.
std::vector<std::u16string> InitScreenDocumentScripts();

// The player window's scripts for a content: the loader and the print redirect; then a direct
// page's own script, or a PDF document's watermark and print button.
std::vector<std::u16string> PlayerDocumentScripts(const std::u16string& contentType,
                                                  const std::u16string& contentScript,
                                                  const std::u16string& watermarkText);

// Direct addresses and PDF documents are shown themselves; every other content in the frame
// page.
bool ShowsDocumentItself(const std::u16string& contentType);

// The wrapper that runs a direct page's script once per document, as soon as it is parsed.
std::u16string WrapPageScript(const std::u16string& script);
