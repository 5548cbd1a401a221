// Pictures described in a line of text and drawn with the drawing layer: a shape of a size
// with colours, an optional border, and FreeType text on it; encoded as PNG (with alpha),
// JPEG, BMP, ICO or WBMP. The default skin's manifests describe their pictures this way
// (the syntax is documented in data/skin/default/README.md):
//
//   round 100x64 fill=#2060A0 to=#103050 edge=#E0E0E0 line=2 radius=12 text="设置" size=28
//   arrow 160x160 fill=#30C060 angle=45 caption="45°"
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/image/image.h"

enum class PictureShape { Box, Round, Circle, Arrow, Clear };
enum class PictureFormat { Png, Jpeg, Bmp, Ico, Wbmp };

struct PictureColors {
    uint32_t fill = 0xFF404040;  // 0xAARRGGBB
    uint32_t to = 0;             // gradient's bottom colour; 0 = none
    uint32_t edge = 0;           // border colour; 0 = none
    uint32_t text = 0xFFFFFFFF;
};

struct PictureSpec {
    PictureShape shape = PictureShape::Box;
    int width = 0;
    int height = 0;
    PictureFormat format = PictureFormat::Png;
    bool button = false;         // a pair: NAME_正常 and NAME_按下
    PictureColors colors;
    PictureColors down;          // the pressed picture's colours (button)
    uint32_t background = 0;     // canvas under the shape; 0 = transparent
    int line = 0;                // border width
    int radius = 0;              // corner radius of a round box
    double angle = 0;            // clockwise rotation of the shape, degrees
    platform::String text;       // lines split at '\n'; long lines wrap
    int textSize = 0;            // cell height of the text; 0 = a third of the height
    bool bold = true;
    int textBox[4] = {0, 0, 0, 0};  // left, top, right, bottom; all 0 = the whole picture
    platform::String caption;    // a small line along the bottom
    int captionSize = 0;         // 0 = an eighth of the height (at least 12)
};

// True when `value` reads as a picture description (a shape word, or "button" and a shape
// word, followed by a WIDTHxHEIGHT size).
bool LooksLikePicture(platform::StringView value);

// Parses a description; false with the reason on an unknown shape or option, a bad size
// (1..2048 each way), colour or number.
bool ParsePictureSpec(platform::StringView value, PictureSpec& spec, std::string* error);

// Draws the picture; `pressed` draws the pressed picture of a button.
platform::Image DrawPicture(const PictureSpec& spec, bool pressed);

// Encodes a drawn picture in the format its line names (formats without alpha get it over black).
std::vector<uint8_t> EncodePicture(const platform::Image& image, PictureFormat format);

// The package type code of a format (BMP 0, JPEG 2, PNG 3, ICO 5, WBMP 9).
int PictureTypeCode(PictureFormat format);

// Integer arithmetic with + - * / %, parentheses and the variables n and i; false on a
// malformed expression or a division by zero.
bool EvalPictureExpression(std::string_view text, long n, long i, long& value);
