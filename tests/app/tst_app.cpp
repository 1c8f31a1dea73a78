// placeholder
#include "AppTestSupport.h"
#include "TestMain.h"
class TestApp : public QObject { Q_OBJECT private slots: void none() {} };
KELVANE_TEST_MAIN(TestApp)
#include "tst_app.moc"
