#include <QApplication>

int RunMainDialogTests(int argc, char** argv);
int RunAboutDlgTests(int argc, char** argv);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int failed = 0;
  failed += RunMainDialogTests(argc, argv);
  failed += RunAboutDlgTests(argc, argv);
  return failed == 0 ? 0 : 1;
}
