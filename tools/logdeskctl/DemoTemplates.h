#pragma once
// The report templates of the demo site: on OPER` a one-page record sheet
// with its history and signatures and a shift summary grouped by state; on
// DEFECT`MECH` a list of defects.

#include <QList>
#include <QString>

namespace database
{
class TDM;
}

namespace ctl
{

struct DemoTemplate {
    QString path;
    QString name;
    QString text;
};

[[nodiscard]] QList<DemoTemplate> DemoTemplates();
// Stores every demo template for its journal, replacing what is there.
void AddDemoTemplates(database::TDM& dm);

} // namespace ctl
