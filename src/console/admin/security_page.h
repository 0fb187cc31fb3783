#pragma once

#include <QWidget>

namespace vantorel::console {

class AdminScreen;

// The SECURITY tab: only the administrator PIN change (the remote PIN lives on NETWORK).
class SecurityPage : public QWidget {
    Q_OBJECT
public:
    explicit SecurityPage(AdminScreen& screen);
};

}  // namespace vantorel::console
