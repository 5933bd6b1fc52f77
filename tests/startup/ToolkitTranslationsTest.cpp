// The toolkit's standard dialogs and buttons speak Russian like the rest of
// the program, on a machine with any locale.

#include "ToolkitTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(ToolkitTranslations, StandardButtonsAndDialogsSpeakRussian)
{
    ASSERT_TRUE(startup::InstallToolkitTranslations(*QCoreApplication::instance()))
        << "qtbase_ru.qm is not installed (qt6-translations-l10n)";
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                         QDialogButtonBox::No | QDialogButtonBox::Save);
    for (const QDialogButtonBox::StandardButton button :
         {QDialogButtonBox::Cancel, QDialogButtonBox::Yes, QDialogButtonBox::No,
          QDialogButtonBox::Save}) {
        const QString text = box.button(button)->text().remove(u'&');
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(text.isEmpty());
        // Russian: no Latin letter left.
        EXPECT_FALSE(text.contains(QRegularExpression("[A-Za-z]")));
    }
}
