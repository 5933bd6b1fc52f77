#pragma once
// Qt wants a private runtime folder (XDG_RUNTIME_DIR) and complains on
// standard error without one; a session without a desktop has none.

namespace platform
{

// Sets XDG_RUNTIME_DIR to a folder of the user's own under the temporary
// folder when the session gives none. Call before the application object.
void EnsureRuntimeFolder(const char* program);

} // namespace platform
