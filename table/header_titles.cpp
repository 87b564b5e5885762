// Writing the header titles into row 0.
#include "header_titles.h"

#include <string>

#include "record_table.h"

void WriteHeaderTitles(RecordTable& table) {
  RecordTable::UpdateScope scope(table);
  for (int col = 0; col < RecordTable::ColCount; ++col) {
    table.SetCell(col, 0, std::string(kHeaderTitles[col]));
  }
}
