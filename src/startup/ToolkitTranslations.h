#pragma once
// The toolkit's own texts (standard dialogs and buttons: file, print, colour
// dialogs, Yes/No/Cancel) in Russian, as every text of the program is,
// whatever the workstation's locale.

class QCoreApplication;

namespace startup
{

// Installs the toolkit's Russian translation into app; false when the
// translation files are not installed (the texts then stay English).
bool InstallToolkitTranslations(QCoreApplication& app);

} // namespace startup
