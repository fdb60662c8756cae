#pragma once

#include <QString>

// Applies a visual style stored in the resources under its name (spaces removed, as a Qt style
// sheet). When there is no such style, shows "スタイル '%s' が見つかりません" with a Close button
// and keeps the default look. Returns whether the style was applied.
bool TrySetStyle(const QString &name);

// Registers the editor's resources (images, style sheets, icon); they live in a static library
// and are linked only when referenced.
void InitVelmoraResources();
