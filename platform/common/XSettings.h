#pragma once
// The desktop's XSETTINGS: the _XSETTINGS_SETTINGS property of the _XSETTINGS_S<n>
// selection's owner, as the desktops publish it for X11 programs (XWayland included).
// Read from bytes another program wrote: anything malformed is no setting, never a
// read past the end.
#include <cstdint>
#include <optional>
#include <string_view>

namespace pw::common {

// The integer setting `name`, when the property holds one by that name.
std::optional<std::int32_t> XSettingsInteger(std::string_view property, std::string_view name);

// Whether the desktop asks for less motion: Gtk/EnableAnimations 0; nothing when it is
// not published.
std::optional<bool> XSettingsReduceMotion(std::string_view property);

}  // namespace pw::common
