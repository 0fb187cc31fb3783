/*
 * Centres one fixed-width bar on a new page between two equal stretches; `parent` owns the page
 * and the page owns the bar.
 */
#include "console/widgets/busy_page.h"

#include <QProgressBar>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace vantorel::console {

QWidget* busyPage(QWidget* parent, const QString& spinnerName)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    auto* spinner = new QProgressBar(page);
    spinner->setObjectName(spinnerName);
    // Equal minimum and maximum put the bar in its endless busy state.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    column->addStretch();
    column->addWidget(spinner, 0, Qt::AlignCenter);
    column->addStretch();
    return page;
}

}  // namespace vantorel::console
