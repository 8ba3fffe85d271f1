#pragma once
// The about box (dialog template 100): name, icon, a description and two
// picture buttons that open the maker's and the developer's web pages once
// the user has agreed to go on line.

#include <QDialog>

#include "app/message_box.h"

class QPushButton;

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  CAboutDlg(MessageBoxes& boxes, QWidget* parent = nullptr);

  void OnBnClickedMakerLink();
  void OnBnClickedDeveloperLink();

 private:
  MessageBoxes& m_boxes;
  QPushButton* m_MakerLinkButton = nullptr;
  QPushButton* m_DeveloperLinkButton = nullptr;
};
