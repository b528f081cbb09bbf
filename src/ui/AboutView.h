#pragma once

#include <QString>
#include <QWidget>

class AppModel;
class CopySupportInfoButton;

// The About section: icon, name, description, the version line with "Copy
// Support Info", then the open-source components Tacklet is built on.
class AboutView : public QWidget
{
    Q_OBJECT

public:
    struct Component
    {
        QString name;
        QString purpose;
        QString licence;
    };

    explicit AboutView(AppModel &model, QWidget *parent = nullptr);

    static QList<Component> components();

    CopySupportInfoButton *copyButton() const { return m_copy; }

private:
    AppModel &m_model;
    CopySupportInfoButton *m_copy;
};
