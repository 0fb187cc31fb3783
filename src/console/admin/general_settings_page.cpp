/*
 * Builds a settings page whose three switches edit flags owned by the admin screen, with a button
 * that saves them. Each switch starts from its flag and writes later toggles straight back to it;
 * the home state is told when the button is clicked. The handlers hold bare pointers, so the
 * screen and its home state have to outlive the page.
 */
#include "console/admin/general_settings_page.h"

#include "console/admin/admin_button.h"
#include "console/admin/admin_screen.h"
#include "console/admin/admin_style.h"
#include "console/admin/admin_switch.h"
#include "console/admin/admin_text_block.h"
#include "console/main/vantorel_home_state.h"
#include "console/widgets/outlined_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vantorel::console {

GeneralSettingsPage::GeneralSettingsPage(AdminScreen& screen)
    : QWidget(nullptr)
    , _screen(screen)
{
    setObjectName(QStringLiteral("generalSettingsContent"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(admin::line(QStringLiteral("OPERATOR INTERFACE"), 24, 700, this));
    column->addWidget(admin::paragraph(
        QStringLiteral("Choose which pages are available to operators. At least one page must remain enabled."), 14,
        this));
    column->addSpacing(8);
    // addSwitch appends to the layout installed above, so the order of these calls is the order of
    // the rows, and the column has to exist first.
    _qlab = addSwitch(QStringLiteral("QLab Control"), QStringLiteral("Show the QLab cue control page"),
                      &screen.qlabTabEnabled, QStringLiteral("qlabTabSwitch"));
    _sound = addSwitch(QStringLiteral("Sound"), QStringLiteral("Show master audio and mixer controls"),
                       &screen.soundTabEnabled, QStringLiteral("soundTabSwitch"));
    _announcements
        = addSwitch(QStringLiteral("Announcements"), QStringLiteral("Show announcement sections and buttons"),
                    &screen.announcementsTabEnabled, QStringLiteral("announcementsTabSwitch"));
    column->addSpacing(12);
    auto* save = new AdminButton(QStringLiteral("SAVE GENERAL SETTINGS"), 54, this);
    save->setObjectName(QStringLiteral("saveGeneralSettingsButton"));
    save->setFill(admin::kGreen);
    save->setIcon(AdminIcon::Save);
    VantorelHomeState* home = &screen.home();
    AdminScreen* owner = &screen;
    // The flags are read through the owner at the time of the click, so the save gets the latest
    // toggles and not the values from construction.
    connect(save, &QAbstractButton::clicked, this, [home, owner] {
        home->saveOperatorTabVisibility(owner->qlabTabEnabled, owner->soundTabEnabled, owner->announcementsTabEnabled);
    });
    column->addWidget(save);
    column->addStretch();
}

AdminSwitch* GeneralSettingsPage::addSwitch(const QString& title, const QString& subtitle, bool* copy,
                                            const QString& objectName)
{
    // The cast is unchecked and relies on the constructor having installed a QVBoxLayout.
    AdminSwitch* toggle = admin::switchRow(static_cast<QVBoxLayout*>(layout()), this, title, subtitle, objectName);
    // Set before the signal is connected, so loading the initial state does not run the write-back
    // handler.
    toggle->setChecked(*copy);
    connect(toggle, &QAbstractButton::toggled, this, [copy](bool on) { *copy = on; });
    return toggle;
}

}  // namespace vantorel::console
