#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class Form1;

// The document windows that one waiting start (`quillet --wait`) asked for: the windows its
// files opened in, or that held them already. Tells once when every one of them is closed,
// after the last of that start's requests was dealt with.
class DocumentWait : public QObject {
    Q_OBJECT

public:
    explicit DocumentWait(QObject* parent = nullptr) : QObject(parent) {}

    void add(Form1* form);
    // No more windows come: the start's requests are all opened, refused or given up.
    void complete();

signals:
    void allClosed();

private:
    void check();

    QList<QPointer<Form1>> m_forms;
    bool m_complete = false;
    bool m_told = false;
};
