CREATE TABLE 模板主表 (
  编号 TEXT PRIMARY KEY NOT NULL,
  模板名称 TEXT NOT NULL,
  参考图片 BLOB,
  证书纸型 TEXT,
  打印宽度 REAL,
  打印高度 REAL,
  纸张方向 TEXT
);
CREATE TABLE 文本内容表 (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  模板编号 TEXT NOT NULL,
  文本编号 TEXT NOT NULL UNIQUE,
  文本名称 TEXT, 文本内容 TEXT, 文本字体 TEXT,
  文本字号 REAL, 文本字色 INTEGER,
  文本加粗 INTEGER, 文本倾斜 INTEGER, 文本删除线 INTEGER, 文本下划线 INTEGER,
  文本角度 REAL, 文本左起 REAL, 文本上起 REAL, 文本显示 INTEGER
);
CREATE TABLE 图片表 (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  模板编号 TEXT NOT NULL,
  图片编号 TEXT NOT NULL UNIQUE,
  图片名称 TEXT, 图片路径 TEXT, 图片内容 BLOB,
  图片宽度 REAL, 图片高度 REAL, 图片左起 REAL, 图片上起 REAL, 图片显示 INTEGER
);
CREATE INDEX 文本内容表_模板编号 ON 文本内容表(模板编号);
CREATE INDEX 图片表_模板编号 ON 图片表(模板编号);
