# A VisiData configuration file that opens dBASE tables through dbfread:
# VisiData's own .dbf loader goes through pyshp and wants a .shp beside the
# table, so a user with only the .dbf would add this.
#   vd --config bench/peers/visidata_dbf.py TABLE.dbf
from visidata import VisiData, Sheet, Column, Progress, date


def _dbf_type(field):
    if field.type == 'N':
        return float if field.decimal_count else int
    if field.type in 'FO':
        return float
    if field.type == 'D':
        return date
    return str


class DbfreadSheet(Sheet):
    rowtype = 'records'

    def iterload(self):
        import dbfread
        table = dbfread.DBF(str(self.source), load=False, char_decode_errors='replace',
                            ignore_missing_memofile=True,
                            recfactory=lambda items: [value for _, value in items])
        self.columns = []
        for i, field in enumerate(table.fields):
            self.addColumn(Column(field.name, type=_dbf_type(field),
                                  getter=lambda col, row, i=i: row[i]))
        for record in Progress(table, total=len(table)):
            yield record


def open_dbf(vd, p):
    return DbfreadSheet(p.name, source=p)


# Assigned, not decorated: the pyshp loader already holds the name.
VisiData.open_dbf = open_dbf
