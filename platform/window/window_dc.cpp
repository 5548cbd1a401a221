/*
 * Binds a drawing context to a window's shared picture and its mutex, so that drawing marks the
 * picture dirty; the paint variant wraps this in BeginPaint and EndPaint.
 */
#include "platform/window/window_dc.h"

namespace platform {

namespace {

Dc::DirtyCallback MarkChanged(const std::shared_ptr<WindowSurface>& surface) {
    // A weak reference, so the callback does not prolong the picture's life; with no surface it
    // does nothing.
    std::weak_ptr<WindowSurface> weak = surface;
    return [weak](const Rect&) {
        if (auto s = weak.lock()) s->MarkDirty();
    };
}

}  // namespace

WindowDc::WindowDc(WindowId window) : WindowDc(window, GetWindowSurface(window)) {}

WindowDc::WindowDc(WindowId window, std::shared_ptr<WindowSurface> surface)
    : Dc(surface ? &surface->Pixels() : nullptr, surface ? &surface->Mutex() : nullptr, MarkChanged(surface)),
      m_window(window),
      m_surface(std::move(surface)) {}

WindowDc::~WindowDc() = default;

std::shared_ptr<WindowSurface> PaintDc::Begin(WindowId window, PaintInfo& paint) {
    if (!BeginPaint(window, paint)) return nullptr;
    return paint.surface;
}

PaintDc::PaintDc(WindowId window) : WindowDc(window, Begin(window, m_paint)) {}

PaintDc::~PaintDc() {
    // The surface is null when BeginPaint failed, and then there is no paint to end.
    if (m_paint.surface) EndPaint(Window(), m_paint);
}

}  // namespace platform
