// The examinee's station.
#include "db/database.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <QWidget>

using namespace orbita;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orbita"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Орбита: станция тестируемого"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("journal"), QStringLiteral("Journal of system databases to list."),
                      QStringLiteral("path")});
    parser.process(app);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Орбита"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Журнал системных баз данных:")));
    auto *list = new QListWidget;
    layout->addWidget(list);
    const QString journal = parser.value(QStringLiteral("journal"));
    try {
        const auto db = db::Connection::open(journal, db::OpenMode::ReadOnly);
        for (auto rs = db->query(QStringLiteral("Spisok")); !rs->eof(); rs->moveNext())
            list->addItem(rs->value(2).toString());
    } catch (const db::DbError &e) {
        list->addItem(e.description());
    }
    window.resize(480, 320);
    window.show();
    return app.exec();
}
