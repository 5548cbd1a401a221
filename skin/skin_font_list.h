// A list of the installed font families for the font-face rule. Each user of the rule (the
// labels, the message box) keeps its own list; a list is read on first use and read again
// only after the program's font table changed (fonts registered later, as the skin's
// are).
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "skin/skin_text_layout.h"

class CFontFaceList {
public:
    using Enumerator = std::function<std::vector<FontFamilyEntry>()>;

    CFontFaceList() = default;
    CFontFaceList(const CFontFaceList&) = delete;
    CFontFaceList& operator=(const CFontFaceList&) = delete;

    ResolvedFontFace Resolve(platform::StringView face);

    // Replaces where every list reads the installed families (tests; nullptr: the font
    // layer). Every list reads again on its next use.
    static void SetEnumerator(Enumerator enumerator);

private:
    std::mutex m_lock;
    std::vector<FontFamilyEntry> m_families;
    bool m_read = false;
    int m_fontChanges = 0;
    int m_enumeratorGeneration = 0;
};

// The lists of the labels and of the message box.
CFontFaceList& LabelFontFaces();
CFontFaceList& MessageBoxFontFaces();
