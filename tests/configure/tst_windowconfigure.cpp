#include "TestMain.h"
class T_windowconfigure : public QObject { Q_OBJECT };
KELVANE_TEST_MAIN(T_windowconfigure)
#include "tst_windowconfigure.moc"
