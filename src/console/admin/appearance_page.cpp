/*
 * Lays out the branding tab once, in the constructor, and keeps it in step with two values held by
 * the AdminScreen: the title text and the logo path. Typing changes only the screen's title value,
 * and the save button hands that value to the controller. Each logo button starts a coroutine that
 * waits for the controller, then sets the screen's logo path and the preview from the same value.
 * A ControllerGuard on the page covers the wait, so a page destroyed meanwhile ends the coroutine
 * before its members are used again.
 */
#include "console/admin/appearance_page.h"

#include "console/admin/admin_button.h"
#include "console/admin/admin_screen.h"
#include "console/admin/admin_style.h"
#include "console/admin/admin_text_block.h"
#include "console/admin/logo_preview.h"
#include "console/main/controller_guard.h"
#include "console/main/settings_keys.h"
#include "console/main/vantorel_home_state.h"
#include "console/widgets/outlined_text.h"

#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace vantorel::console {

AppearancePage::AppearancePage(AdminScreen& screen)
    : QWidget(nullptr)
    , _screen(screen)
{
    setObjectName(QStringLiteral("appearanceContent"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(admin::line(QStringLiteral("APP BRANDING"), 24, 700, this));
    column->addWidget(admin::paragraph(
        QStringLiteral("Customise the application title and company logo for the current project or show."), 14, this));

    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("projectNameBox"));
    box->setStyleSheet(QStringLiteral("QFrame#projectNameBox { background: #555555; border: 1px solid #2A2A2A;"
                                      " border-radius: 5px; }"));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(14, 10, 14, 10);
    boxColumn->setSpacing(2);
    boxColumn->addWidget(admin::line(QStringLiteral("Project / show name"), 13, 600, box));
    _name = admin::field(box, QStringLiteral("e.g. Summer Spectacular"), admin::kBoxFill);
    _name->setObjectName(QStringLiteral("projectNameField"));
    _name->setAccessibleName(QStringLiteral("Project / show name"));
    _name->setText(screen.titleValue);
    // The typed text lives on the screen, not in this page, so a page built again starts from the
    // unsaved text.
    AdminScreen* owner = &screen;
    // textEdited fires for user typing but not for setText, so filling the field from code does
    // not write back.
    connect(_name, &QLineEdit::textEdited, this, [owner](const QString& text) { owner->titleValue = text; });
    boxColumn->addWidget(_name);
    column->addWidget(box);

    VantorelHomeState* home = &screen.home();
    auto* saveName = new AdminButton(QStringLiteral("SAVE PROJECT / SHOW NAME"), 55, this);
    saveName->setObjectName(QStringLiteral("saveProjectNameButton"));
    saveName->setFill(admin::kGreen);
    saveName->setIcon(AdminIcon::Save);
    // The title is read through the pointer at click time, so the latest typed text is saved, not
    // the text from construction.
    connect(saveName, &QAbstractButton::clicked, this,
            [home, owner] { home->saveCustomisationSettings(owner->titleValue); });
    column->addWidget(saveName);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(255,255,255,90);"));
    column->addSpacing(6);
    column->addWidget(divider);
    column->addSpacing(6);
    column->addWidget(admin::line(QStringLiteral("COMPANY LOGO"), 20, 700, this));

    _preview = new LogoPreview(this);
    _preview->setLogoPath(screen.logoPath);
    column->addWidget(_preview);

    auto* choose = new AdminButton(QStringLiteral("CHOOSE COMPANY LOGO"), 55, this);
    choose->setObjectName(QStringLiteral("chooseLogoButton"));
    choose->setFill(admin::kCyan);
    choose->setIcon(AdminIcon::Image);
    // A QCoro task starts at once and keeps running when its returned object is dropped, so the
    // click handler need not hold it.
    connect(choose, &QAbstractButton::clicked, this, [this] { _pickAdminLogo(); });
    column->addWidget(choose);

    auto* restore = new AdminButton(QStringLiteral("RESTORE DEFAULT LOGO"), 50, this);
    restore->setObjectName(QStringLiteral("restoreLogoButton"));
    connect(restore, &QAbstractButton::clicked, this, [this] { _restoreAdminLogo(); });
    column->addWidget(restore);

    column->addWidget(admin::paragraph(
        QStringLiteral("Choose a PNG, JPG or other supported image. The selected image is copied into the app\u2019s "
                       "documents folder so it remains available after restarting."),
        12, this));
    column->addStretch();
}

QCoro::Task<> AppearancePage::_pickAdminLogo()
{
    // The guard has to exist before the first wait, while the page is certainly alive.
    const ControllerGuard guard(this);
    VantorelHomeState* home = &_screen.home();
    try {
        co_await guard(home->chooseCustomLogo());
        // The path is read back from the settings, not taken from the call's result, so the screen
        // and preview show what is stored even if the choice changed nothing.
        _screen.logoPath = home->settings().getString(settings_keys::kCustomLogoPath);
        _preview->setLogoPath(_screen.logoPath);
    } catch (const ControllerGone&) {
        // quietly: the page went while the logo was chosen
    }
}

QCoro::Task<> AppearancePage::_restoreAdminLogo()
{
    const ControllerGuard guard(this);
    VantorelHomeState* home = &_screen.home();
    try {
        co_await guard(home->removeCustomLogo());
        // Reached only if the page outlived the wait. An empty path, not a stored one, then goes
        // to the preview.
        _screen.logoPath.reset();
        _preview->setLogoPath(_screen.logoPath);
    } catch (const ControllerGone&) {
        // quietly: the page went while the logo was restored
    }
}

}  // namespace vantorel::console
