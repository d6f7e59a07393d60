// The codes of the workspace's optional modules, as the account server names them in the
// workspace record's "modules" list (Clinic::has).
#pragma once

namespace modules {
inline constexpr char16_t dental[] = u"dental";       // dental chart, plan, 3D mouth, perio
inline constexpr char16_t pregnancy[] = u"pregnancy"; // pregnancy follow-up
inline constexpr char16_t vaccines[] = u"vaccines";   // child vaccinations
} // namespace modules
