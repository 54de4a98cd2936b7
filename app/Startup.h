#pragma once

#include "store/ProgramHome.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <memory>

class MainWindow;
class Prompter;
class TemplateStore;

namespace startup {

// Opens the home's database and creates the main window (not yet shown). When the database
// cannot be opened the messages (database_messages) go through the prompter and nothing is
// created.
std::unique_ptr<MainWindow> createMainWindow(const ProgramHome& home, TemplateStore& store,
                                             Prompter& prompter);

// The plain sentence printed instead of a toolkit abort when there is no display.
QString noDisplayMessage();
bool haveDisplay();

// Qt's own dialogs (files, colours, printing, OK / Cancel) in Chinese, from Qt's zh_CN
// translations; false when they are not installed, and the dialogs stay in English.
bool installQtTranslations();

// The program's own dialogs (dates in Qt's file dialog, numbers and calendars) in zh_CN, the
// language of its captions.
void useChineseLocale();

// The face of the captions: the desktop's UI font when it draws Chinese, else an installed
// outline face that does, at a size the forms' fixed places hold (13 px).
QFont uiFont();

} // namespace startup
