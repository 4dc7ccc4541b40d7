-- Which package the content was read from: the delivery network's patch 0_1.pkg replaces this
-- table (content/demo/delivery/0_1), so a client that mounted its update reads the patch's.
return {
  source = "main package",
  version = 0,
}
