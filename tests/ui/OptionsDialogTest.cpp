#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "ModalDialogs.h"
#include "ScriptedPrompter.h"
#include "WindowFixture.h"
#include "model/SettingsFile.h"
#include "support/HttpTestServer.h"
#include "support/QtTestClass.h"
#include "support/SavedSettings.h"

namespace {

// Opens the Options dialog from the window's button and runs `steps` in it.
void InOptions(OpenWindow& open, std::function<void(QDialog&)> steps) {
  WhenNextDialogOpens(std::move(steps));
  Click(open.window, "optionsButton");
}

// Runs `steps` in the Machine dialog that clicking `button` opens.
void InMachineDialog(QDialog& options, const char* button, std::function<void(QDialog&)> steps) {
  WhenNextDialogOpens(std::move(steps));
  Click(options, button);
}

QLineEdit* Box(const QDialog& dialog, const char* name) {
  return dialog.findChild<QLineEdit*>(name);
}

void Type(const QDialog& dialog, const char* box, const QString& text) {
  Box(dialog, box)->setText(text);
}

void ClickRow(const QDialog& options, int row) {
  auto* list = options.findChild<QTreeWidget*>("machineList");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->topLevelItem(row)).center());
}

QStringList Names(const QDialog& options) {
  auto* list = options.findChild<QTreeWidget*>("machineList");
  QStringList names;
  for (int row = 0; row < list->topLevelItemCount(); ++row)
    names << list->topLevelItem(row)->text(0);
  return names;
}

// Also remembers what the file dialogs were asked to offer.
class RecordingPrompter : public ScriptedPrompter {
 public:
  QString openFileName(QWidget* parent, const QString& caption, const QString& start,
                       const QString& filter) override {
    filters.push_back(filter);
    return ScriptedPrompter::openFileName(parent, caption, start, filter);
  }
  QStringList filters;
};

}  // namespace

// The Options dialog and its Machine dialog: what they show, what OK makes
// of them, and that nothing reaches the farm before it.
class OptionsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { prompter_.reset(); }

  // New opens the Machine dialog on a machine called "new"; its row comes
  // with OK only.
  void newThenCancelLeavesNothing() {
    StandardFarm standard;
    OpenWindow open(standard.settingsPath, prompter_);
    QVERIFY(open.settle());
    const std::string before = ReadFile(standard.settingsPath);
    QStringList shownAfterCancel;
    InOptions(open, [&](QDialog& options) {
      InMachineDialog(options, "newButton", [](QDialog& machine) {
        QCOMPARE(Box(machine, "nameBox")->text(), QString("new"));
        QCOMPARE(Box(machine, "lastOldFactorBox")->text(), QString("0"));
        Click(machine, "cancelButton");
      });
      shownAfterCancel = Names(options);
      Click(options, "okButton");
    });
    QCOMPARE(shownAfterCancel, (QStringList{"alpha", "beta", "gamma"}));
    QVERIFY(open.settle());
    QCOMPARE(open.session.model().Machines.size(), size_t{3});
    QCOMPARE(Saved(standard.settingsPath).Machines.size(), size_t{3});
    QVERIFY(prompter_.shown().empty());
  }

  // OK asks for a name and both locations, says what is missing and puts
  // the cursor there.
  void machineDialogRefusesWhatIsMissing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("factors");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused");
    const QString status = "/srv/sieve/box1/QsvStatus.dat";
    const QString factors = "/srv/sieve/box1/fact.txt";
    QTest::newRow("no name") << "" << status << factors << "A machine needs a name."
                             << "nameBox";
    QTest::newRow("blank name") << "  " << status << factors << "A machine needs a name."
                                << "nameBox";
    QTest::newRow("no status file")
        << "box1"
        << " " << factors << "A machine needs the location of its status file."
        << "statusPathBox";
    QTest::newRow("no factor file") << "box1" << status << ""
                                    << "A machine needs the location of its factor file."
                                    << "factorPathBox";
  }
  void machineDialogRefusesWhatIsMissing() {
    QFETCH(QString, name);
    QFETCH(QString, status);
    QFETCH(QString, factors);
    QFETCH(QString, message);
    QFETCH(QString, focused);
    StandardFarm standard;
    OpenWindow open(standard.settingsPath, prompter_);
    QVERIFY(open.settle());
    bool stayedOpen = false;
    QString focusedBox;
    InOptions(open, [&](QDialog& options) {
      ClickRow(options, 0);
      InMachineDialog(options, "editButton", [&](QDialog& machine) {
        Type(machine, "nameBox", name);
        Type(machine, "statusPathBox", status);
        Type(machine, "factorPathBox", factors);
        Click(machine, "okButton");
        stayedOpen = machine.isVisible();
        focusedBox = machine.focusWidget()->objectName();
      });
      Click(options, "okButton");
    });
    QVERIFY(stayedOpen);
    QCOMPARE(focusedBox, focused);
    QCOMPARE(prompter_.shown().size(), size_t{1});
    QCOMPARE(prompter_.shown()[0].caption, QString("quillstrand"));
    QCOMPARE(prompter_.shown()[0].text, message);
    QVERIFY(open.settle());
    QCOMPARE(Saved(standard.settingsPath).Machines.at(0).Name, std::string("alpha"));
  }

  // The status file, typed key by key or chosen with its Browse button,
  // brings the factor file beside it into an empty factor box.
  void statusFileBringsTheFactorFileBesideIt_data() {
    QTest::addColumn<QString>("factorsTyped");
    QTest::addColumn<QString>("statusTyped");
    QTest::addColumn<QString>("statusPicked");  // null: Browse is not used
    QTest::addColumn<QString>("factors");
    QTest::newRow("path typed") << ""
                                << "/srv/sieve/box1/QsvStatus.dat" << QString()
                                << "/srv/sieve/box1/fact.txt";
    QTest::newRow("URL typed") << ""
                               << "http://box1:8080/QsvStatus.dat" << QString()
                               << "http://box1:8080/fact.txt";
    QTest::newRow("browsed") << ""
                             << ""
                             << "/srv/sieve/box2/QsvStatus.dat"
                             << "/srv/sieve/box2/fact.txt";
    QTest::newRow("typed, then browsed") << ""
                                         << "/srv/sieve/box1/QsvStatus.dat"
                                         << "/srv/sieve/box2/QsvStatus.dat"
                                         << "/srv/sieve/box2/fact.txt";
    QTest::newRow("factor file typed first")
        << "/mnt/spare/fact.txt"
        << "/srv/sieve/box1/QsvStatus.dat" << QString() << "/mnt/spare/fact.txt";
  }
  void statusFileBringsTheFactorFileBesideIt() {
    QFETCH(QString, factorsTyped);
    QFETCH(QString, statusTyped);
    QFETCH(QString, statusPicked);
    QFETCH(QString, factors);
    StandardFarm standard;
    OpenWindow open(standard.settingsPath, prompter_);
    QVERIFY(open.settle());
    if (!statusPicked.isNull()) prompter_.setNextFileName(statusPicked);
    QString shown;
    QStringList added;
    InOptions(open, [&](QDialog& options) {
      InMachineDialog(options, "newButton", [&](QDialog& machine) {
        QTest::keyClicks(Box(machine, "factorPathBox"), factorsTyped);
        QTest::keyClicks(Box(machine, "statusPathBox"), statusTyped);
        if (!statusPicked.isNull()) Click(machine, "browseStatusButton");
        shown = Box(machine, "factorPathBox")->text();
        Click(machine, "okButton");
      });
      const QTreeWidgetItem* row = options.findChild<QTreeWidget*>("machineList")->topLevelItem(3);
      if (row) added << row->text(0) << row->text(1);
      Click(options, "cancelButton");
    });
    QCOMPARE(shown, factors);
    QCOMPARE(added, (QStringList{"new", factors}));
    QVERIFY(prompter_.shown().empty());
  }

  // The list and the Machine dialog show a location's password hidden; a
  // box left as shown keeps it, one typed over takes what was typed.
  void locationsShowNoPasswordAndKeepIt() {
    const std::string location = "http://farm:s3cr3t@127.0.0.1:1/fact.txt";
    TestFarm farm;
    farm.addRemote("far", "http://farm:s3cr3t@127.0.0.1:1/QsvStatus.dat", location);
    const std::string settingsPath = farm.writeSettings();
    OpenWindow open(settingsPath, prompter_);
    QVERIFY(open.settle());
    QString listed, boxed;
    InOptions(open, [&](QDialog& options) {
      listed = options.findChild<QTreeWidget*>("machineList")->topLevelItem(0)->text(1);
      ClickRow(options, 0);
      InMachineDialog(options, "editButton", [&](QDialog& machine) {
        boxed = Box(machine, "factorPathBox")->text();
        Type(machine, "statusPathBox", "http://farm:n3w@127.0.0.1:1/QsvStatus.dat");
        Click(machine, "okButton");
      });
      Click(options, "okButton");
    });
    QCOMPARE(listed, QString("http://farm:***@127.0.0.1:1/fact.txt"));
    QCOMPARE(boxed, QString("http://farm:***@127.0.0.1:1/fact.txt"));
    QVERIFY(open.settle());
    const Model saved = Saved(settingsPath);
    QCOMPARE(saved.Machines.at(0).FactorPath, location);
    QCOMPARE(saved.Machines.at(0).StatusPath,
             std::string("http://farm:n3w@127.0.0.1:1/QsvStatus.dat"));
  }

  void checkBoxesEnableTheirControls_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("dependents");
    QTest::newRow("launch URL") << "launchCopyNewUrlCheck" << QStringList{"copyNewUrlBox"};
    QTest::newRow("log in") << "loginCheck"
                            << QStringList{"usernameLabel", "usernameBox", "passwordLabel",
                                           "passwordBox"};
    QTest::newRow("refresh every") << "autoRefreshCheck"
                                   << QStringList{"autoTimerIntervalBox", "minutesLabel",
                                                  "autoSubmitCheck", "ignoreErrorsCheck"};
  }
  void checkBoxesEnableTheirControls() {
    QFETCH(QString, box);
    QFETCH(QStringList, dependents);
    StandardFarm standard;
    Model configured = Saved(standard.settingsPath);
    Settings& options = configured.Options;
    options.LaunchCopyNewURL = options.Login = options.AutoRefresh = true;
    options.AutoSubmit = options.IgnoreErrors = true;
    QVERIFY(SaveSettings(standard.settingsPath, configured));
    OpenWindow open(standard.settingsPath, prompter_);
    QVERIFY(open.settle());
    const auto enabled = [&](const QDialog& dialog) {
      QList<bool> states;
      for (const QString& name : dependents)
        states << dialog.findChild<QWidget*>(name)->isEnabled();
      return states;
    };
    const QList<bool> allOn(dependents.size(), true), allOff(dependents.size(), false);

    InOptions(open, [&](QDialog& dialog) {
      QCOMPARE(enabled(dialog), allOn);
      Click(dialog, box.toLatin1());
      QCOMPARE(enabled(dialog), allOff);
      Click(dialog, box.toLatin1());
      QCOMPARE(enabled(dialog), allOn);
      Click(dialog, box.toLatin1());
      Click(dialog, "okButton");
    });
    QVERIFY(!open.window.findChild<QDialog*>("optionsDialog"));
    // Disabled controls keep and give what they hold.
    Settings expected = options;
    if (box == "launchCopyNewUrlCheck") expected.LaunchCopyNewURL = false;
    if (box == "loginCheck") expected.Login = false;
    if (box == "autoRefreshCheck") expected.AutoRefresh = false;
    QCOMPARE(Saved(standard.settingsPath).Options, expected);
    InOptions(open, [&](QDialog& dialog) { QCOMPARE(enabled(dialog), allOff); });
    QVERIFY(open.settle());
  }

  void okWithoutChangesRebuildsSavesAndRefreshes() {
    StandardFarm standard;
    OpenWindow open(standard.settingsPath, prompter_);
    QVERIFY(open.settle());
    QCOMPARE(open.session.model().Machines[0].TotalFactors, 4);
    std::filesystem::remove(standard.settingsPath);  // only a save brings it back
    bool zeroWhenReplaced = false;
    connect(&open.session, &FarmSession::tableReplaced, this, [&] {
      zeroWhenReplaced = true;
      for (const Machine& machine : open.session.model().Machines) {
        zeroWhenReplaced = zeroWhenReplaced && machine.TotalFactors == 0 &&
                           machine.RangeFactors == 0 && machine.Pmax == 0 &&
                           machine.CurrentP == 0 && machine.Speed == 0;
      }
    });
    QSignalSpy refreshes(&open.session, &FarmSession::refreshStarted);

    InOptions(open, [](QDialog& dialog) { Click(dialog, "okButton"); });
    QVERIFY(zeroWhenReplaced);
    QVERIFY(open.settle());
    QCOMPARE(refreshes.size(), 1);
    QCOMPARE(open.session.model().Machines[0].TotalFactors, 4);
    QCOMPARE(open.session.model().Machines[2].Speed, uint32_t{50});
    QCOMPARE(open.newFactorsLabel(), QString("New factors: 5"));
    const Model saved = Saved(standard.settingsPath);
    QCOMPARE(saved.Machines.size(), size_t{3});
    QCOMPARE(saved.Machines[0].LastOldFactor, StandardFarm::kAlpha[1]);
    QCOMPARE(saved.Options, TestFarm::options());
    QVERIFY(prompter_.shown().empty());
  }

  void refusesWhatTheFarmCannotHold_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    const QString interval = "\"Refresh every... minutes\" takes a whole number from 1 to 71582.";
    const QString average =
        "\"Average speeds over <n> intervals\" takes a whole number from 1 to 1000.";
    QTest::newRow("interval 0") << "autoTimerIntervalBox"
                                << "0" << interval;
    QTest::newRow("interval negative") << "autoTimerIntervalBox"
                                       << "-5" << interval;
    QTest::newRow("interval with plus") << "autoTimerIntervalBox"
                                        << "+5" << interval;
    QTest::newRow("interval above") << "autoTimerIntervalBox"
                                    << "71583" << interval;
    QTest::newRow("interval wrapped") << "autoTimerIntervalBox"
                                      << "4294967291" << interval;
    QTest::newRow("interval huge") << "autoTimerIntervalBox"
                                   << "99999999999999999999999" << interval;
    QTest::newRow("interval empty") << "autoTimerIntervalBox"
                                    << "" << interval;
    QTest::newRow("interval words") << "autoTimerIntervalBox"
                                    << "daily" << interval;
    QTest::newRow("average 0") << "speedAvgIntervalsBox"
                               << "0" << average;
    QTest::newRow("average above") << "speedAvgIntervalsBox"
                                   << "1001" << average;
    QTest::newRow("average negative") << "speedAvgIntervalsBox"
                                      << "-1" << average;
    const QString stalled =
        "\"Stalled after <n> minutes without progress\" takes a whole number from 1 to 10080.";
    const QString dry =
        "\"Warn <n> hours before a machine runs out of work\" takes a whole "
        "number from 1 to 8760.";
    QTest::newRow("stalled 0") << "stalledMinutesBox"
                               << "0" << stalled;
    QTest::newRow("stalled above a week") << "stalledMinutesBox"
                                          << "10081" << stalled;
    QTest::newRow("dry 0") << "dryHoursBox"
                           << "0" << dry;
    QTest::newRow("dry above a year") << "dryHoursBox"
                                      << "8761" << dry;
    QTest::newRow("dry empty") << "dryHoursBox"
                               << "" << dry;
    QTest::newRow("password that cannot be stored")
        << "passwordBox" << QString(QChar(0xD800))
        << "The password holds characters that the settings file cannot keep; type it again.";
  }
  void refusesWhatTheFarmCannotHold() {
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    StandardFarm standard;
    OpenWindow open(standard.settingsPath, prompter_);
    QVERIFY(open.settle());
    const std::string before = ReadFile(standard.settingsPath);
    bool stayedOpen = false;
    QWidget* focused = nullptr;
    InOptions(open, [&](QDialog& dialog) {
      // The interval box is disabled while "Refresh every..." is off.
      if (!Box(dialog, box.toLatin1())->isEnabled()) Click(dialog, "autoRefreshCheck");
      Type(dialog, box.toLatin1(), typed);
      Click(dialog, "okButton");
      stayedOpen = dialog.isVisible();
      focused = dialog.focusWidget();
      if (focused != Box(dialog, box.toLatin1())) focused = nullptr;
    });
    QVERIFY(stayedOpen);
    QVERIFY(focused);
    QCOMPARE(prompter_.shown().size(), size_t{1});
    QCOMPARE(prompter_.shown()[0].caption, QString("quillstrand"));
    QCOMPARE(prompter_.shown()[0].text, message);
    QCOMPARE(open.session.model().Options, TestFarm::options());
    QCOMPARE(ReadFile(standard.settingsPath), before);
    QVERIFY(open.settle());
  }

  void takesTheLeadingNumberWithinTheLimits_data() {
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("average");
    QTest::addColumn<QString>("lastOld");
    QTest::addColumn<uint32_t>("storedInterval");
    QTest::addColumn<uint32_t>("storedAverage");
    QTest::addColumn<uint64_t>("storedLastOld");
    QTest::newRow("upper limits") << "71582"
                                  << "1000"
                                  << "18446744073709551615" << 71582u << 1000u
                                  << uint64_t{18446744073709551615u};
    QTest::newRow("lower limits") << "1"
                                  << "1"
                                  << "0" << 1u << 1u << uint64_t{0};
    QTest::newRow("blanks and words after") << " 30 minutes"
                                            << "7x"
                                            << "12345abc" << 30u << 7u << uint64_t{12345};
    QTest::newRow("factor without digits") << "60"
                                           << "5"
                                           << "none" << 60u << 5u << uint64_t{0};
  }
  void takesTheLeadingNumberWithinTheLimits() {
    QFETCH(QString, interval);
    QFETCH(QString, average);
    QFETCH(QString, lastOld);
    QFETCH(uint32_t, storedInterval);
    QFETCH(uint32_t, storedAverage);
    QFETCH(uint64_t, storedLastOld);
    StandardFarm standard;
    OpenWindow open(standard.settingsPath, prompter_);
    QVERIFY(open.settle());
    InOptions(open, [&](QDialog& options) {
      Type(options, "autoTimerIntervalBox", interval);
      Type(options, "speedAvgIntervalsBox", average);
      ClickRow(options, 1);
      InMachineDialog(options, "editButton", [&](QDialog& machine) {
        Type(machine, "lastOldFactorBox", lastOld);
        Click(machine, "okButton");
      });
      Click(options, "okButton");
    });
    QVERIFY(prompter_.shown().empty());
    const Model saved = Saved(standard.settingsPath);
    QCOMPARE(saved.Options.AutoTimerInterval, storedInterval);
    QCOMPARE(saved.Options.SpeedAvgIntervals, storedAverage);
    QCOMPARE(saved.Machines[1].LastOldFactor, storedLastOld);
    QCOMPARE(open.session.model().Machines[1].LastOldFactor, storedLastOld);
    QVERIFY(open.settle());
  }

  void keepsTheStallAndDryLimits_data() {
    QTest::addColumn<QString>("stalled");
    QTest::addColumn<QString>("dry");
    QTest::addColumn<uint32_t>("storedStalled");
    QTest::addColumn<uint32_t>("storedDry");
    QTest::newRow("upper limits") << "10080"
                                  << "8760" << 10080u << 8760u;
    QTest::newRow("lower limits") << "1"
                                  << "1" << 1u << 1u;
    QTest::newRow("words after") << "45 min"
                                 << "12h" << 45u << 12u;
  }
  void keepsTheStallAndDryLimits() {
    QFETCH(QString, stalled);
    QFETCH(QString, dry);
    QFETCH(uint32_t, storedStalled);
    QFETCH(uint32_t, storedDry);
    StandardFarm standard;
    OpenWindow open(standard.settingsPath, prompter_);
    QVERIFY(open.settle());
    QString shownStalled, shownDry;
    InOptions(open, [&](QDialog& options) {
      shownStalled = Box(options, "stalledMinutesBox")->text();
      shownDry = Box(options, "dryHoursBox")->text();
      Type(options, "stalledMinutesBox", stalled);
      Type(options, "dryHoursBox", dry);
      Click(options, "okButton");
    });
    QVERIFY(prompter_.shown().empty());
    QCOMPARE(shownStalled, QString::number(Settings{}.StalledMinutes));
    QCOMPARE(shownDry, QString::number(Settings{}.DryHours));
    const Model saved = Saved(standard.settingsPath);
    QCOMPARE(saved.Options.StalledMinutes, storedStalled);
    QCOMPARE(saved.Options.DryHours, storedDry);
    QCOMPARE(open.session.model().Options.StalledMinutes, storedStalled);
    QVERIFY(open.settle());
  }

  void settingsFileHoldsWhatTheDialogShowed() {
    StandardFarm standard;
    OpenWindow open(standard.settingsPath, prompter_);
    QVERIFY(open.settle());
    InOptions(open, [&](QDialog& options) {
      Click(options, "launchCopyNewUrlCheck");
      Type(options, "copyNewUrlBox", "http://example.org/mine");
      Type(options, "speedAvgIntervalsBox", "9");
      Click(options, "loginCheck");
      Type(options, "usernameBox", "bob");
      Type(options, "passwordBox", "sécret pass");
      Click(options, "autoRefreshCheck");
      Type(options, "autoTimerIntervalBox", "15");
      Click(options, "autoSubmitCheck");
      Click(options, "ignoreErrorsCheck");
      ClickRow(options, 1);
      InMachineDialog(options, "editButton", [](QDialog& machine) {
        Type(machine, "nameBox", "attic");
        Type(machine, "factorPathBox", "/mnt/attic/fact.txt");
        Type(machine, "statusPathBox", "http://10.1.1.1/QsvStatus.dat");
        Type(machine, "lastOldFactorBox", "120000000007");
        Click(machine, "okButton");
      });
      ClickRow(options, 0);
      Click(options, "deleteButton");
      Click(options, "okButton");
    });
    QVERIFY(prompter_.shown().empty());
    const Model saved = Saved(standard.settingsPath);
    Settings expected;
    expected.LaunchCopyNewURL = false;
    expected.CopyNewURL = "http://example.org/mine";
    expected.SpeedAvgIntervals = 9;
    expected.Login = false;
    expected.Username = "bob";
    expected.Password = "sécret pass";
    expected.AutoRefresh = true;
    expected.AutoTimerInterval = 15;
    expected.AutoSubmit = true;
    expected.IgnoreErrors = true;
    QCOMPARE(saved.Options, expected);
    QCOMPARE(open.session.model().Options, expected);
    QCOMPARE(saved.Machines.size(), size_t{2});
    QCOMPARE(saved.Machines[0].Name, std::string("attic"));
    QCOMPARE(saved.Machines[0].FactorPath, std::string("/mnt/attic/fact.txt"));
    QCOMPARE(saved.Machines[0].StatusPath, std::string("http://10.1.1.1/QsvStatus.dat"));
    QCOMPARE(saved.Machines[0].LastOldFactor, uint64_t{120000000007});
    QCOMPARE(saved.Machines[1].Name, std::string("gamma"));
    QCOMPARE(saved.Machines[1].LastOldFactor, StandardFarm::kGamma[0]);
    QVERIFY(open.settle());
  }

  void deletingEveryMachineLeavesStaleSections() {
    StandardFarm standard;
    OpenWindow open(standard.settingsPath, prompter_);
    QVERIFY(open.settle());
    InOptions(open, [](QDialog& options) {
      for (int left = 3; left > 0; --left) {
        ClickRow(options, left - 1);
        Click(options, "deleteButton");
      }
      QCOMPARE(Names(options), QStringList());
      Click(options, "okButton");
    });
    QVERIFY(open.settle());
    QVERIFY(open.session.model().Machines.empty());
    const std::string file = ReadFile(standard.settingsPath);
    QVERIFY(file.find("Machines=0") != std::string::npos);
    QVERIFY(file.find("[Machine 2]") != std::string::npos);
    QVERIFY(file.find("Name=gamma") != std::string::npos);
    QVERIFY(Saved(standard.settingsPath).Machines.empty());
  }

  // "your username" is a hint, not a value: it is never posted as one, but a
  // file that holds it as its username keeps it.
  void usernameHintShowsOnlyWhenThereIsNone_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << ""
                          << "";
    QTest::newRow("the hint's text") << "Username=your username\n"
                                     << "your username";
  }
  void usernameHintShowsOnlyWhenThereIsNone() {
    QFETCH(QString, line);
    QFETCH(QString, shown);
    TempDir dir;
    const std::string settings =
        dir.write("quillstrand.ini", "[Settings]\nMachines=0\n" + line.toStdString());
    OpenWindow open(settings, prompter_);
    QVERIFY(open.settle());
    InOptions(open, [&](QDialog& options) {
      QCOMPARE(Box(options, "usernameBox")->text(), shown);
      QCOMPARE(Box(options, "usernameBox")->placeholderText(), QString("your username"));
      Click(options, "okButton");
    });
    QVERIFY(open.settle());
    QCOMPARE(QString::fromStdString(Saved(settings).Options.Username), shown);
  }

  void editOrDeleteWithoutSelectionSaysSo_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("edit") << "editButton";
    QTest::newRow("delete") << "deleteButton";
  }
  void editOrDeleteWithoutSelectionSaysSo() {
    QFETCH(QString, button);
    StandardFarm standard;
    OpenWindow open(standard.settingsPath, prompter_);
    QVERIFY(open.settle());
    QStringList names;
    bool stillOnTop = false;
    InOptions(open, [&](QDialog& options) {
      Click(options, button.toLatin1());
      stillOnTop = QApplication::activeModalWidget() == &options;
      names = Names(options);
    });
    QVERIFY(stillOnTop);
    QCOMPARE(names, (QStringList{"alpha", "beta", "gamma"}));
    QCOMPARE(prompter_.shown().size(), size_t{1});
    QCOMPARE(prompter_.shown()[0].caption, QString("quillstrand"));
    QCOMPARE(prompter_.shown()[0].text, QString("There is no machine selected."));
    QCOMPARE(prompter_.shown()[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(open.settle());
  }

  void editsWaitForOkWhileTheFarmGoesOn() {
    StandardFarm standard;
    OpenWindow open(standard.settingsPath, prompter_);
    QVERIFY(open.settle());
    const std::string before = ReadFile(standard.settingsPath);
    QSignalSpy refreshes(&open.session, &FarmSession::refreshStarted);
    std::string nameWhileOpen;
    qsizetype startedWhileOpen = -1;
    InOptions(open, [&](QDialog& options) {
      ClickRow(options, 0);
      InMachineDialog(options, "editButton", [](QDialog& machine) {
        Type(machine, "nameBox", "renamed");
        Click(machine, "okButton");
      });
      Click(options, "deleteButton");
      // A timer tick falls due meanwhile: its refresh waits for the dialog.
      open.session.refresh();
      QTest::qWait(50);
      nameWhileOpen = open.session.model().Machines[0].Name;
      startedWhileOpen = refreshes.size();
      Click(options, "cancelButton");
    });
    QCOMPARE(nameWhileOpen, std::string("alpha"));
    QCOMPARE(startedWhileOpen, 0);
    QVERIFY(open.settle());
    QCOMPARE(refreshes.size(), 1);  // once the dialog was gone
    QCOMPARE(open.session.model().Machines.size(), size_t{3});
    QCOMPARE(open.session.model().Machines[0].Name, std::string("alpha"));
    QCOMPARE(ReadFile(standard.settingsPath), before);
  }

  void browseButtonsOfferTheirFileTypes_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("filter");
    QTest::newRow("factor file")
        << "browseFactorButton"
        << "factorPathBox"
        << "Fact.txt (fact.txt);;QsvStatus.dat (QsvStatus.dat);;All files (*)";
    QTest::newRow("status file") << "browseStatusButton"
                                 << "statusPathBox"
                                 << "QsvStatus.dat (QsvStatus.dat);;All files (*)";
  }
  void browseButtonsOfferTheirFileTypes() {
    QFETCH(QString, button);
    QFETCH(QString, box);
    QFETCH(QString, filter);
    StandardFarm standard;
    RecordingPrompter prompter;
    OpenWindow open(standard.settingsPath, prompter);
    QVERIFY(open.settle());
    prompter.setNextFileName("/picked/file");
    QStringList shown;
    InOptions(open, [&](QDialog& options) {
      ClickRow(options, 0);
      InMachineDialog(options, "editButton", [&](QDialog& machine) {
        Click(machine, button.toLatin1());
        shown << Box(machine, box.toLatin1())->text();
        Click(machine, button.toLatin1());  // cancelled: no file given
        shown << Box(machine, box.toLatin1())->text();
      });
    });
    QCOMPARE(shown, (QStringList{"/picked/file", "/picked/file"}));
    QCOMPARE(prompter.filters, (QStringList{filter, filter}));
    QCOMPARE(open.session.model().Machines[0].Name, std::string("alpha"));
  }

  void toolTipsAndExampleTexts() {
    StandardFarm standard;
    OpenWindow open(standard.settingsPath, prompter_);
    QVERIFY(open.settle());
    QStringList toolTips, labels, headers;
    InOptions(open, [&](QDialog& options) {
      for (const char* name : {"okButton", "cancelButton", "newButton", "editButton",
                               "deleteButton", "usernameBox", "passwordBox", "copyNewUrlBox"})
        toolTips << options.findChild<QWidget*>(name)->toolTip();
      QTreeWidgetItem* header = options.findChild<QTreeWidget*>("machineList")->headerItem();
      for (int column = 0; column < header->columnCount(); ++column)
        headers << header->text(column);
      InMachineDialog(options, "newButton", [&](QDialog& machine) {
        for (const QLabel* label : machine.findChildren<QLabel*>())
          if (label->text().contains("e.g.")) labels << label->text();
      });
    });
    QCOMPARE(toolTips,
             (QStringList{"Exit and save changes", "Exit and ignore changes", "Create new machine",
                          "Edit selected machine", "Delete selected machine",
                          "Your username on the QV site", "Your password on the QV site", ""}));
    QCOMPARE(headers,
             (QStringList{"Name", "Factor file", "QsvStatus.dat file", "Last submitted factor"}));
    labels.sort();
    QCOMPARE(labels,
             (QStringList{"Factor file, e.g. /srv/sieve/box1/fact.txt, http://box1:8080/fact.txt",
                          "Status file, e.g. /srv/sieve/box1/QsvStatus.dat, "
                          "http://box1:8080/QsvStatus.dat"}));
  }

 private:
  ScriptedPrompter prompter_;
};

QUILLSTRAND_QTEST_MAIN(OptionsDialogTest)
#include "OptionsDialogTest.moc"
