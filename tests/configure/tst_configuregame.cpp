#include "TestMain.h"
class T_configuregame : public QObject { Q_OBJECT };
KELVANE_TEST_MAIN(T_configuregame)
#include "tst_configuregame.moc"
