// The default skin: every data/skin/default/*.manifest (in name order) drawn and written as
// one package RES_800x480.lds with the skin folder RES_800x480/day/ and /night/ beside it.
// The manifest language is documented in data/skin/default/README.md.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/base/text.h"

// One line of a manifest after its name's range was expanded.
struct DefaultSkinLine {
    platform::String name;
    platform::String value;
    bool area = false;  // "area NAME = {l,t,r,b}": a rectangle that is no label
    int line = 0;
};

// Expands "NAME{0..71}" and "NAME{a|b|c}" (one range a name) into lines; in the values of
// an expanded line "{n}" is the number or word, "{i}" its index from 0, and "{EXPR}" (no
// comma inside) integer arithmetic on both. False with the reason on a malformed range or
// expression.
bool ExpandSkinLine(const DefaultSkinLine& line, std::vector<DefaultSkinLine>& out, std::string* error);

// Parses a manifest text into expanded lines; false with "line N: reason".
bool ParseDefaultSkinManifest(const std::string& text, std::vector<DefaultSkinLine>& out, std::string* error);

struct DefaultSkinSummary {
    size_t items = 0;     // records in the package
    size_t images = 0;    // of them pictures
    size_t files = 0;     // pictures written into the skin folder
};

// Builds the default skin from the manifests in `sourceFolder` into `programFolder`.
// Refuses (false, "FILE line N: reason") two names under one index key, a label rectangle
// over 100 pixels high, 主_方向_个数 outside 1..360, and any malformed line or picture.
bool BuildDefaultSkin(const std::string& sourceFolder, const std::string& programFolder, DefaultSkinSummary& summary,
                      std::string* error);

// The keys a screen reads, from a .keys list: one "NAME [KIND]" a line (ranges expand as
// in the manifests; '#' lines are remarks). KIND is one of img, point, rect, color, int,
// text (any text), or empty.
struct SkinKeyNeed {
    platform::String name;
    std::string kind;
    int line = 0;
};
bool LoadSkinKeyList(const std::string& hostPath, std::vector<SkinKeyNeed>& out, std::string* error);

// Every record of a package by name: the decoded value (an image's "type|offset|size").
bool ReadSkinPackageItems(const std::vector<uint8_t>& package, std::map<platform::String, platform::String>& out,
                          std::string* error);

// Whether a value has the form a kind asks for.
bool SkinValueHasKind(platform::StringView value, const std::string& kind);
