// Text drawing (placeholder until the font engine lands).
#include "platform/gfx.h"
#include "platform/gfx_font.h"

namespace platform {

// Makes text drawing a no-op: creating a font stores its description but returns false, and
// measuring or drawing returns empty results and leaves the rectangle alone.
Font::~Font() { DetachFromAll(); }
bool Font::CreateFontIndirect(const LogFont& description) {
    m_logFont = description;
    return false;
}
void Font::Delete() { m_instance.reset(); }
std::string Font::GetFontFile() const { return {}; }
bool Font::IsSyntheticBold() const { return false; }
Size Dc::GetTextExtent(StringView) const { return {}; }
int Dc::DrawText(StringView, Rect&, unsigned) { return 0; }

}  // namespace platform
