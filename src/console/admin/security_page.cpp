/*
 * Builds a centred lock picture, a heading and one button, and passes the button's press to the
 * home state's changeAdminPin(); the page keeps no PIN or other state itself.
 */
#include "console/admin/security_page.h"

#include "console/admin/admin_button.h"
#include "console/admin/admin_screen.h"
#include "console/admin/admin_style.h"
#include "console/main/vantorel_home_state.h"
#include "console/widgets/outlined_text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vantorel::console {

SecurityPage::SecurityPage(AdminScreen& screen)
    : QWidget(nullptr)
{
    setObjectName(QStringLiteral("securityPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    // This stretch and the one after the button share the spare height, which keeps the group in
    // the middle.
    column->addStretch();
    auto* lock = new QLabel(this);
    lock->setObjectName(QStringLiteral("securityLockIcon"));
    lock->setPixmap(adminPixmap(AdminIcon::Lock, Qt::white, 65));
    lock->setAlignment(Qt::AlignCenter);
    column->addWidget(lock);
    auto* heading = admin::line(QStringLiteral("ADMINISTRATOR SECURITY"), 23, 700, this, Qt::AlignCenter);
    heading->setObjectName(QStringLiteral("securityHeading"));
    column->addWidget(heading);
    auto* change = new AdminButton(QStringLiteral("CHANGE ADMIN PIN"), 60, this);
    change->setObjectName(QStringLiteral("changeAdminPinButton"));
    change->setFill(admin::kCyan);
    change->setIcon(AdminIcon::Lock);
    // The handler keeps this plain pointer and not the screen, so the home state has to live at
    // least as long as the page.
    VantorelHomeState* home = &screen.home();
    connect(change, &QAbstractButton::clicked, this, [home] { home->changeAdminPin(); });
    column->addWidget(change);
    column->addStretch();
}

}  // namespace vantorel::console
