/*
 * Binds a controller to its manager by reference, so the manager must outlive it, and emits
 * through it.
 */
#include "windows/WindowManagerPart.h"

#include "windows/WindowManager.h"

namespace quorvane {

WindowManagerPart::WindowManagerPart(WindowManager& manager) : m_wm(manager), m_deps(manager.m_deps) {}

void WindowManagerPart::notifyChanged()
{
    emit m_wm.changed();
}

} // namespace quorvane
