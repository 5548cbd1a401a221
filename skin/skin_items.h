// The skin package's items as the screens read them: value texts, the typed getters and
// the package's images. Every getter works on the one process-wide package (skin_store.h).
#pragma once

#include <cstdint>
#include <memory>

#include "core/win_types.h"
#include "platform/image/image.h"
#include "platform/base/text.h"
#include "skin/skin_package.h"

// Opens the package when it is not open; true when open (skin_store.h: a missing package).
bool OpenSkinPackage();

// The item's value text; empty when the item is missing.
platform::String GetSkinItem(platform::StringView name);

// Called on every item lookup with the name and whether the package holds it (nullptr: no
// watch): the checks that a skin holds every item the screens read, missing pictures
// included, which nothing reports to the user.
using SkinLookupWatch = void (*)(platform::StringView name, bool found);
void SetSkinLookupWatch(SkinLookupWatch watch);
// The item as a point "{x,y}"; fields that do not parse stay -1 and the item is reported.
// 1 when both fields parsed.
int GetSkinPoint(POINT& out, platform::StringView name);
// The item as a rectangle "{left,top,right,bottom}"; fields that do not parse are 0 and
// the item is reported. 1 when all four parsed.
int GetSkinRect(RECT& out, platform::StringView name);
// The item's leading decimal number; 0 when it is none. Only an empty or missing value is
// reported.
int GetSkinInt(platform::StringView name);
// The item as a colour "{r,g,b}", each component taken modulo 256, as r | g << 8 | b << 16;
// components that do not parse are 0 and the item is reported.
uint32_t GetSkinColor(platform::StringView name);

// Second entry points with the same behaviour on the same index; GetSkinPoint2 reports a
// value that does not parse only when `report` is nonzero.
platform::String GetSkinItem2(platform::StringView name);
int GetSkinPoint2(POINT& out, platform::StringView name, int report);
int GetSkinRect2(RECT& out, platform::StringView name);
int GetSkinInt2(platform::StringView name);
uint32_t GetSkinColor2(platform::StringView name);

// The first number of a "%d|%d" item; when the value has fewer than two fields the main
// window is asked to close and the result is 0.
int GetSkinPair(platform::StringView name);

// Tells the user that an item is missing: "找不到项目配置:" and the name, closing itself
// after 1200 ms.
void ReportMissingSkinItem(platform::StringView name);

// Decodes a package image from its item value "type|offset|size"; the caller owns it.
// A value not of that form gives none, silently; a range outside the package, a short
// read, a type the package does not hold or data that does not decode give none and ask
// the main window to close.
std::unique_ptr<platform::Image> LoadPackageImage(platform::StringView value);

// The width and height of a package image from its item value, read from the picture's
// header without decoding it; false when the value, the stored bytes or the header would not
// give an image (LoadPackageImage then tells why).
bool MeasurePackageImage(platform::StringView value, int& width, int& height);

// Posts WM_CLOSE to the window titled "Quintar_MainWnd" when it exists: the end of every
// skin image that does not decode.
void CloseMainWindow();

// Frees the record table and the index (the central object's destructor).
void FreeSkinReaderBuffers();
