#pragma once
// The about box (dialog template 100): name, icon, a description and two
// picture buttons that open the maker's and the developer's web pages once
// the user has agreed to go on line.

#include <QDialog>
#include <functional>

#include "app/message_box.h"

class QPushButton;

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  CAboutDlg(MessageBoxes& boxes, QWidget* parent = nullptr);

  void OnBnClickedMakerLink();
  void OnBnClickedDeveloperLink();

  // Tests see the address instead of a browser opening.
  using Opener = std::function<int(const char* address)>;
  void SetOpenerForTesting(Opener opener) { m_open = std::move(opener); }

 private:
  MessageBoxes& m_boxes;
  Opener m_open;
  QPushButton* m_MakerLinkButton = nullptr;
  QPushButton* m_DeveloperLinkButton = nullptr;
};
